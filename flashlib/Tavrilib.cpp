// The exported functions: thin wrappers over the one process-wide library state.
#include "flashlib/Tavrilib.h"

#include "flashlib/BurnerApLib.h"
#include "flashlib/DeviceBinding.h"
#include "flashlib/FirmwareImage.h"
#include "flashlib/FlashBurner.h"
#include "flashlib/SerialIds.h"

// The public header repeats this size for callers. GetSerialNumber passes their buffer on without
// its length, so a mismatch has to stop the build.
static_assert(TavrilibSerialTextSize == flashlib::SerialTextSize);

namespace {

// Members are built from top to bottom, and the later ones are given the earlier ones: devices and
// clock must stay above binding and burner, and flashBurner must stay last.
struct Library {
  std::unique_ptr<flashlib::DeviceList> devices = flashlib::MakeSystemDeviceList();
  flashlib::WaitClock clock;
  flashlib::DeviceBinding binding{*devices};
  flashlib::BurnerApLib burner{*devices, clock};
  // Works on the same binding as the register and flash calls, so a camera bound by any
  // getDeviceEnum variant is the one it gets.
  flashlib::FlashBurner flashBurner{binding, burner, clock};
};

// Never destroyed: the bound camera stays bound until the process ends, and
// no handle is closed after the capture layer's own statics are gone.
Library& Lib() {
  // Built on the first exported call, which therefore also creates the device list. The language
  // guards this construction against concurrent first calls, but nothing here locks the calls that
  // follow.
  static Library& library = *new Library;
  return library;
}

}  // namespace

long getDeviceEnum() { return Lib().binding.BindFirst(); }

int BurnerFlashbyDrel(const unsigned char* image) { return Lib().flashBurner.BurnerFlashbyDrel(image); }

const char* GetCodeVersion() { return Lib().flashBurner.GetCodeVersion(); }

extern "C" {

int getDeviceEnumEx(const char* filter) { return Lib().binding.BindByPath(filter); }

int getDeviceEnumExPath(const char* filter) { return Lib().binding.BindByPathLowered(filter); }

int GetNodeID() { return Lib().binding.GetNodeID(); }

int GetChipIDValue(int* chipId) { return Lib().binding.GetChipIDValue(chipId) ? 1 : 0; }

int ReadFromASIC(uint16_t address, unsigned char* value) { return Lib().binding.ReadFromASIC(address, value) ? 1 : 0; }

// The result passes through unchanged, so 0 means success here, while ReadFromASIC above gives 1
// for success.
int ReadFromRegister(int propertyId, int* value) { return Lib().binding.ReadFromRegister(propertyId, value); }

int WriteToRegister(int propertyId, int value, int address, int p4, int p5) {
  return Lib().binding.WriteToRegister(propertyId, value, address, p4, p5);
}

int ReadDataFromFlash(unsigned char addressHigh, unsigned char addressLow, unsigned char* data) {
  return Lib().binding.ReadDataFromFlash(addressHigh, addressLow, data) ? 1 : 0;
}

int WriteDataToFlash(unsigned char addressHigh, unsigned char addressLow, const unsigned char* data) {
  return Lib().binding.WriteDataToFlash(addressHigh, addressLow, data) ? 1 : 0;
}

// Adds the shared binding to the caller's arguments, as the other serial number and id wrappers
// do; the namespace function of the same name does the work.
int GetSerialNumAddr(const unsigned char* image, int* address, int fromDevice) {
  return flashlib::GetSerialNumAddr(Lib().binding, image, address, fromDevice);
}

int GetSerialNumber(const unsigned char* image, int address, char* text, int fromDevice) {
  return flashlib::GetSerialNumber(Lib().binding, image, address, text, fromDevice);
}

int SetSerialNum(unsigned char* image, int address, const char16_t* text, int count) {
  return flashlib::SetSerialNum(Lib().binding, image, address, text, count);
}

int GetPIDVID(int* ids, int fromDevice, const unsigned char* image) {
  return flashlib::GetPIDVID(Lib().binding, ids, fromDevice, image);
}

int SetPIDVID(const char16_t* text, unsigned char* image) { return flashlib::SetPIDVID(Lib().binding, text, image); }

int DisableFlashWriteProtect() { return Lib().flashBurner.DisableFlashWriteProtect(); }

int EnableFlashWriteProtect() { return Lib().flashBurner.EnableFlashWriteProtect(); }

// The argument is dropped, so null will do. Switch write protection first, since that opens the
// camera this call uses.
int ChipErase(void*) { return Lib().flashBurner.ChipErase(); }

int SFIdentify() { return Lib().flashBurner.SFIdentify(); }

int SFDataTrg(int type, int value) { return Lib().flashBurner.SFDataTrg(type, value); }

}  // extern "C"
