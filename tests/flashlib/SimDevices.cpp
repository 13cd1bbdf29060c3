/*
 * Gives the flash library's core a list of simulated cameras and handles that pass its calls on to
 * chip folders. Each handle works through a reference to its list, which holds the call record,
 * the failure hook and the register switch, so the list must outlive the handles it opened.
 */
#include "SimDevices.h"

#include <cerrno>

#include "platform/capture/SimFlashChip.h"

namespace {

class SimHandle : public flashlib::DeviceHandle {
 public:
  // chip_ is built even for an empty folder name; hasChip_ is what keeps calls from reaching it.
  SimHandle(SimDeviceList& list, std::string chipDir) : list_(list), chip_(chipDir), hasChip_(!chipDir.empty()) {}

  int FindExtensionUnit(const std::string& guid) override {
    return hasChip_ && guid == flashlib::ChipUnitGuid ? SimDeviceList::UnitId : -ENOENT;
  }
  int XuSet(int unit, uint8_t selector, const uint8_t* data, size_t len) override {
    // Recorded before any check, so failed and refused SETs are in the traffic too.
    list_.traffic.push_back({true, unit, selector, std::vector<uint8_t>(data, data + len)});
    if (list_.failWhen && list_.failWhen(list_.traffic.back())) return -EIO;
    if (!hasChip_ || unit != SimDeviceList::UnitId) return -ENOENT;
    return chip_.XuSet(selector, data, len);
  }
  int XuGet(int unit, uint8_t selector, uint8_t* data, size_t len) override {
    // A GET failed by the hook leaves no record, unlike a SET, and the hook sees empty data.
    if (list_.failWhen && list_.failWhen({false, unit, selector, {}})) return -EIO;
    int rc = (!hasChip_ || unit != SimDeviceList::UnitId) ? -ENOENT : chip_.XuGet(selector, data, len);
    // Recorded after the chip call to hold the received bytes; on an error it holds whatever the
    // buffer contains.
    list_.traffic.push_back({false, unit, selector, std::vector<uint8_t>(data, data + len)});
    return rc;
  }
  // The simulated camera has the first register set only.
  int PropertyGet(int set, int propertyId, uint8_t* block, size_t len) override {
    if (!hasChip_ || set != 0 || !list_.registerSets) return -ENOTSUP;
    return chip_.RegisterPropertyGet(propertyId, block, len);
  }
  int PropertySet(int set, int propertyId, const uint8_t* block, size_t len) override {
    if (!hasChip_ || set != 0 || !list_.registerSets) return -ENOTSUP;
    return chip_.RegisterPropertySet(propertyId, block, len);
  }

 private:
  SimDeviceList& list_;
  platform::capture::SimFlashChip chip_;
  bool hasChip_;
};

}  // namespace

int SimDeviceList::Enumerate(std::vector<flashlib::DeviceEntry>* out) {
  out->clear();
  if (enumerateError) return enumerateError;
  for (const auto& d : devices) out->push_back({d.friendlyName, d.devicePath});
  return 0;
}

std::unique_ptr<flashlib::DeviceHandle> SimDeviceList::Open(size_t index) {
  if (index >= devices.size()) return nullptr;
  return std::make_unique<SimHandle>(*this, devices[index].chipDir);
}

std::vector<std::vector<uint8_t>> SimDeviceList::Sets(uint8_t selector) const {
  std::vector<std::vector<uint8_t>> sets;
  for (const auto& call : traffic) {
    if (call.set && call.selector == selector) sets.push_back(call.data);
  }
  return sets;
}
