/*
 * Drives one USB camera through a capture graph in the DirectShow style. EnumDevices fills the
 * path list, ChooseDevice picks an index from it, and BuildGraph binds that device and adds the
 * filters without connecting them. The stream is connected in ApplyEntry, which SetResolution,
 * Pause and Resume go through once LoadResolutions has filled the tables. Frames reach the
 * callback object on the streaming thread and are handed out by the slot methods. Picture controls
 * use two interfaces borrowed from the capture filter, so they do nothing before a graph is built.
 * ProbeCameraInUse stands apart and works on a graph of its own.
 */
#include "camera/Ccapturevideo.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <utility>

#include "platform/messages/Messages.h"

using namespace platform::capture;

namespace {

// Device path texts, matched in lower case.
constexpr const char* kUsb = "usb";
constexpr const char* kPid1111 = "pid_1111";
constexpr const char* kPidB00a = "pid_b00a";
constexpr const char* kVid1bcf = "vid_1bcf";
constexpr const char* kVid0c45 = "vid_0c45";
constexpr const char* kPid8810 = "pid_8810";
constexpr const char* kPid07d3 = "pid_07d3";

constexpr int kStateTries = 10;
constexpr int kStateTimeoutMs = 40;
constexpr int kRenderTries = 10;
constexpr int kRenderRetryPauseMs = 10;

std::string Lower(std::string s) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char gives for bytes above 127.
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool Contains(const std::string& lowerPath, const char* text) {
  return lowerPath.find(text) != std::string::npos;
}

// Fixing RGB24 at the grabber makes the graph decode whatever the camera sends, so the callback
// gets 3 bytes per pixel, the same figure LargestFrameBytes counts with.
MediaType GrabberType() {
  MediaType mt;
  mt.majortype = MEDIATYPE_Video;
  mt.subtype = MEDIASUBTYPE_RGB24;
  mt.formattype = FORMAT_VideoInfo;
  return mt;
}

}  // namespace

CCaptureVideo::CCaptureVideo() : GrabberCallback(std::make_unique<SampleGrabberCB>()) {}

CCaptureVideo::~CCaptureVideo() {
  // The stream stops first, so no BufferCB runs once the callback object goes.
  if (MediaControl) MediaControl->Stop();
  CaptureBuilder.reset();
  MediaControl = nullptr;
  // Both control pointers are borrowed from CaptureFilter, so they are cleared before it is
  // released.
  VideoProcAmp = nullptr;
  CameraControl = nullptr;
  CaptureFilter.reset();
  NullRenderer.reset();
  SampleGrabber.reset();
  if (GraphBuilder) {
    // Remove until none is left; a pass that removes nothing ends it.
    for (auto filters = GraphBuilder->EnumFilters(); !filters.empty();) {
      // The loop walks its own copy of the list, so removing filters from the graph does not
      // disturb it.
      for (const auto& f : filters) GraphBuilder->RemoveFilter(f.get());
      auto left = GraphBuilder->EnumFilters();
      if (left.size() == filters.size()) break;
      filters = std::move(left);
    }
    GraphBuilder.reset();
  }
  // The grabber was given this object as a raw pointer, so it is freed only after the grabber and
  // the graph have been let go.
  GrabberCallback.reset();
}

int32_t CCaptureVideo::EnumDevices() {
  std::vector<DeviceMoniker> monikers;
  // Tests for S_OK and not just for failure: an empty category yields S_FALSE, which counts as a
  // success code and would slip past Failed.
  if (CreateVideoInputEnumerator(monikers) != S_OK) return -1;
  // Cleared only after the listing worked, so a failed call leaves the previous paths in place.
  DevicePaths.clear();
  int32_t count = 0;
  for (const auto& m : monikers) {
    std::string name, path;
    if (Failed(m.ReadFriendlyName(name))) continue;
    ++count;
    if (Succeeded(m.GetDisplayName(path)) && Contains(Lower(path), kUsb)) DevicePaths.push_back(path);
  }
  // Not the size of DevicePaths: with one USB camera and one named input on another bus this
  // returns 2 while the list holds a single path.
  return count;
}

int32_t CCaptureVideo::ChooseDevice(TCameraRole role, int32_t excludeIndex) {
  // Manual focus is the default, even when no device is found; only a pid_8810 match further down
  // turns it off.
  ManualFocus = true;
  // Scans from the last device down, so the one enumerated last wins.
  auto scan = [&](std::initializer_list<const char*> texts) -> int32_t {
    for (int32_t i = static_cast<int32_t>(DevicePaths.size()) - 1; i >= 0; --i) {
      if (i == excludeIndex) continue;
      std::string p = Lower(DevicePaths[static_cast<size_t>(i)]);
      // The texts of one scan rank equally, so the device's position decides and not the order of
      // the texts. With paths pid_1111, pid_b00a, pid_8810 and excludeIndex 1, the first scan
      // finds nothing at 2, skips 1 and returns 0.
      for (const char* t : texts)
        if (Contains(p, t)) return i;
    }
    return -1;
  };
  if (role == roleSecond) return scan({kVid1bcf});
  int32_t found = scan({kPid1111, kPidB00a});
  if (found >= 0) return found;
  // A fallback tier, reached only when neither preferred product is present, so a pid_8810 device
  // enumerated last still loses to a pid_1111 one before it.
  found = scan({kPid8810, kPid07d3, kVid0c45});
  if (found >= 0 && Contains(Lower(DevicePaths[static_cast<size_t>(found)]), kPid8810))
    ManualFocus = false;
  return found;
}

// Lists the inputs afresh and finds the device by position, not by path. If cameras came or went
// since EnumDevices, the same index can name another device, so list and choose again after such a
// change.
bool CCaptureVideo::BindDevice(int32_t index, std::shared_ptr<platform::capture::CaptureFilter>& filter) {
  if (index < 0) return false;
  std::vector<DeviceMoniker> monikers;
  if (Failed(CreateVideoInputEnumerator(monikers))) return false;
  // Counts exactly the devices EnumDevices lists, so indices agree.
  int32_t count = 0;
  for (const auto& m : monikers) {
    std::string name, path;
    if (Failed(m.ReadFriendlyName(name)) || Failed(m.GetDisplayName(path)) ||
        !Contains(Lower(path), kUsb))
      continue;
    if (count == index) {
      if (Failed(m.BindToObject(filter))) return false;
      // The name is stored only after a successful bind, so a failed attempt keeps the earlier
      // one.
      DeviceName = name;
      return true;
    }
    ++count;
  }
  return false;
}

HRESULT CCaptureVideo::CreateGraph() {
  GraphBuilder = std::make_shared<FilterGraph>();
  CaptureBuilder = std::make_unique<CaptureGraphBuilder>();
  HRESULT hr = CaptureBuilder->SetFiltergraph(GraphBuilder);
  if (Failed(hr)) return hr;
  // A non-null MediaControl tells SetResolution, Pause and Resume that a graph exists; whether the
  // open test passed is kept in Opened.
  MediaControl = GraphBuilder.get();
  return S_OK;
}

// Opened is set only after the last check, so a call after a failed one goes through all steps
// again with a new graph. The filters are added here but not rendered; no frames flow until a
// format has been applied and the graph runs.
int32_t CCaptureVideo::BuildGraph() {
  if (Opened) return 0;
  HRESULT hr = CreateGraph();
  if (Failed(hr)) return hr;
  if (!BindDevice(DeviceIndex, CaptureFilter)) return 1;
  VideoProcAmp = CaptureFilter->VideoProcAmp();
  CameraControl = CaptureFilter->CameraControl();
  // Both interfaces are required, as the open test and the property methods work through them.
  if (!VideoProcAmp || !CameraControl) return E_NOINTERFACE;
  GraphBuilder->AddFilter(CaptureFilter, "Capture Filter");
  NullRenderer = std::make_shared<platform::capture::NullRenderer>();
  GraphBuilder->AddFilter(NullRenderer, "Null Render Filter");
  SampleGrabber = std::make_shared<platform::capture::SampleGrabber>();
  hr = SampleGrabber->SetMediaType(GrabberType());
  if (Failed(hr)) return hr;
  hr = GraphBuilder->AddFilter(SampleGrabber, "Grabber");
  if (Failed(hr)) return hr;
  // The grabber keeps no copy of its own; each frame is passed on only through the callback.
  SampleGrabber->SetBufferSamples(false);
  // The 1 selects BufferCB, which gets the frame bytes, over SampleCB. The grabber does not own
  // the callback object; GrabberCallback does and must outlive the stream.
  SampleGrabber->SetCallback(GrabberCallback.get(), 1);

  const auto start = std::chrono::steady_clock::now();
  int32_t min = 0, max = 0, def = 0;
  if (!GetBrightnessRange(min, max, def)) return 1;
  // The time is checked after the query has returned, so a slow camera is turned down but the wait
  // itself is not cut short.
  if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(OpenTestLimitMs)) return 1;
  Opened = true;
  // Opened ahead of its start (while the splash shows): the first frame's
  // slot is made now, for the camera's largest picture.
  GrabberCallback->PrepareFirstSlot(LargestFrameBytes());
  return 0;
}

// Looked up anew on each call. It gives null until CreateGraph has made the builder, so callers
// must test the result.
IAMStreamConfig* CCaptureVideo::StreamConfig() {
  IAMStreamConfig* config = nullptr;
  if (!CaptureBuilder ||
      Failed(CaptureBuilder->FindStreamConfig(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, CaptureFilter.get(), config)))
    return nullptr;
  return config;
}

int32_t CCaptureVideo::LargestFrameBytes() {
  IAMStreamConfig* config = StreamConfig();
  if (!config) return 0;
  int count = 0, size = 0;
  // The structure size tells video capabilities from other kinds; with any other size the entries
  // cannot be read as video formats.
  if (Failed(config->GetNumberOfCapabilities(count, size)) || size != VideoStreamConfigCapsSize) return 0;
  int64_t largest = 0;
  for (int i = 0; i < count; ++i) {
    MediaType mt;
    if (Failed(config->GetStreamCaps(i, mt)) || mt.majortype != MEDIATYPE_Video) continue;
    // Widened to 64 bits before multiplying so that odd sizes reported by a driver cannot
    // overflow. A 1920 x 1080 picture gives 1920 * 1080 * 3 = 6220800 bytes.
    largest = std::max(largest, static_cast<int64_t>(mt.width) * mt.height * 3);
  }
  // The cap is applied in 64 bits, before the narrowing, so the cast cannot wrap.
  return static_cast<int32_t>(std::min<int64_t>(largest, FrameSlotSize));
}

// Asks for the state first, so a graph that is already stopped returns at once without another
// Stop. Ten polls of 40 ms bound the state waits to about 400 ms. MediaControl must not be null;
// the callers check it.
bool CCaptureVideo::StopAndWait() {
  for (int i = 0; i < kStateTries; ++i) {
    // Starts from the unwanted state, so a GetState that fails without writing it counts as not
    // stopped yet.
    FilterState state = FilterState::Running;
    MediaControl->GetState(kStateTimeoutMs, state);
    if (state == FilterState::Stopped) return true;
    MediaControl->Stop();
  }
  return false;
}

// The mirror of StopAndWait, with the same bound and the same need for a non-null MediaControl.
bool CCaptureVideo::RunAndWait() {
  for (int i = 0; i < kStateTries; ++i) {
    FilterState state = FilterState::Stopped;
    MediaControl->GetState(kStateTimeoutMs, state);
    if (state == FilterState::Running) return true;
    MediaControl->Run();
  }
  return false;
}

// Both tables share one array: table 0 is the leading run of entries with the subtype of the first
// one, ResolutionCount long, and table 1 is what follows. Everything is zeroed first, so unused
// positions match no format.
int32_t CCaptureVideo::LoadResolutions() {
  for (auto& e : Resolutions) e = ResolutionEntry{};
  ResolutionCount = 0;
  IAMStreamConfig* config = StreamConfig();
  if (!config) return 1;
  int count = 0, size = 0;
  int n = 0;
  if (Succeeded(config->GetNumberOfCapabilities(count, size)) && size == VideoStreamConfigCapsSize) {
    for (int i = 0; i < count; ++i) {
      MediaType mt;
      if (Failed(config->GetStreamCaps(i, mt))) continue;
      if (mt.formattype != FORMAT_VideoInfo || mt.majortype != MEDIATYPE_Video) continue;
      // The limit is inclusive: 1280 x 720 gives exactly 921600 and stays, while 1024 x 768 gives
      // 786432 and is dropped.
      if (static_cast<int64_t>(mt.width) * mt.height < MinResolutionPixels) continue;
      // A camera may list one size several times, for instance with different frame rates; the
      // first is kept.
      bool seen = std::any_of(Resolutions, Resolutions + n, [&](const ResolutionEntry& e) {
        return e.Width == mt.width && e.Height == mt.height && e.Subtype == mt.subtype;
      });
      if (seen || n >= MaxStoredResolutions) continue;
      Resolutions[n++] = {mt.width, mt.height, mt.subtype};
    }
  }
  // Neighbour passes: wider first within one subtype, MJPG ahead of any other
  // subtype. Widths and heights move without their subtype inside one subtype.
  for (int p = 0; p + 1 < n; ++p) {
    // Say YUY2 1280, MJPG 1920 and MJPG 2592 wide come in. Pass 0 moves YUY2 to the end, giving
    // MJPG 1920, MJPG 2592, YUY2 1280; pass 1 swaps the two MJPG sizes. ResolutionCount then
    // becomes 2 and table 1 starts at position 2.
    for (int j = 0; j + 1 < n - p; ++j) {
      ResolutionEntry& a = Resolutions[j];
      ResolutionEntry& b = Resolutions[j + 1];
      if (a.Subtype == b.Subtype) {
        // Only widths are compared, so entries of equal width keep their listed order whatever
        // their heights.
        if (a.Width < b.Width) {
          std::swap(a.Width, b.Width);
          std::swap(a.Height, b.Height);
        }
      } else if (b.Subtype == MEDIASUBTYPE_MJPG) {
        std::swap(a, b);
      }
    }
  }
  if (n > 0) {
    ResolutionCount = 1;
    while (ResolutionCount < n && Resolutions[ResolutionCount].Subtype == Resolutions[0].Subtype)
      ++ResolutionCount;
  }
  return 0;
}

ResolutionEntry CCaptureVideo::EntryAt(int32_t index, int32_t table) const {
  if (index < 0) return {};
  if (table == 1) {
    // Table 1 starts right after table 0: with ResolutionCount 4, index 2 is position 6. The
    // 64-bit sum keeps a huge index from wrapping past the bounds check.
    int64_t pos = static_cast<int64_t>(ResolutionCount) + index;
    if (pos >= ResolutionSlots) return {};
    return Resolutions[pos];
  }
  if (index >= ResolutionCount) return {};
  return Resolutions[index];
}

// Looks for the capability equal to entry and, on the first match, takes the three filters out,
// sets the format, puts them back and renders. The graph must be stopped beforehand, as
// SetResolution and Pause see to with StopAndWait. The capability is searched again because the
// tables keep only size and subtype, not the full media type that SetFormat needs.
bool CCaptureVideo::ApplyEntry(const ResolutionEntry& entry, int renderTries) {
  IAMStreamConfig* config = StreamConfig();
  if (!config) return false;
  int count = 0, size = 0;
  HRESULT hr = config->GetNumberOfCapabilities(count, size);
  if (Failed(hr) || size != VideoStreamConfigCapsSize) return Succeeded(hr);
  for (int i = 0; i < count; ++i) {
    MediaType mt;
    hr = config->GetStreamCaps(i, mt);
    if (Failed(hr)) continue;
    if (mt.formattype != FORMAT_VideoInfo || mt.majortype != MEDIATYPE_Video) continue;
    if (mt.width != entry.Width || mt.height != entry.Height || mt.subtype != entry.Subtype) continue;
    // Taking the filters out breaks their connections, so the new format can be set on a free pin
    // and is used when the stream is rendered again.
    GraphBuilder->RemoveFilter(CaptureFilter.get());
    GraphBuilder->RemoveFilter(SampleGrabber.get());
    GraphBuilder->RemoveFilter(NullRenderer.get());
    // A refused format keeps the previous one; the stream is still rendered.
    config->SetFormat(mt);
    if (Failed(GraphBuilder->AddFilter(NullRenderer, "Null Render Filter")) ||
        Failed(GraphBuilder->AddFilter(CaptureFilter, "Capture Filter")) ||
        Failed(GraphBuilder->AddFilter(SampleGrabber, "Grabber")))
      return false;
    for (int t = 0; t < renderTries; ++t) {
      // The GUI thread applies resolutions: its pause keeps serving sends.
      SleepServing(kRenderRetryPauseMs);
      hr = CaptureBuilder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, CaptureFilter.get(),
                                        SampleGrabber.get(), NullRenderer.get());
      // When every try fails, hr keeps the last error and the method returns false. With 10 tries
      // the pauses add up to about 100 ms, one of them before the first try.
      if (Succeeded(hr)) break;
    }
    break;
  }
  return Succeeded(hr);
}

int32_t CCaptureVideo::SetResolution(int32_t index, int32_t table) {
  if (!MediaControl) return 1;
  // The entry is copied before the stream is touched.
  const ResolutionEntry entry = EntryAt(index, table);
  if (!StopAndWait()) return 1;
  if (!ApplyEntry(entry, kRenderTries)) return 1;
  RunAndWait();
  // Saved only after the format was applied, since Resume goes back to this choice; a failed call
  // leaves the earlier one in force.
  SavedIndex = index;
  SavedTable = table;
  return 0;
}

int32_t CCaptureVideo::GetResolutionWidth(int32_t i) const {
  return i >= 0 && i < ResolutionCount ? Resolutions[i].Width : 0;
}

int32_t CCaptureVideo::GetResolutionHeight(int32_t i) const {
  return i >= 0 && i < ResolutionCount ? Resolutions[i].Height : 0;
}

int32_t CCaptureVideo::GetResolutionCount() const {
  // With 31 entries in table 0 this gives 30, though the width and height getters still answer for
  // index 30.
  return std::min(ResolutionCount, static_cast<int32_t>(MaxOfferedResolutions));
}

void CCaptureVideo::ApplyLastFormat() {
  // Table 0 runs from wide to narrow, so with SavedTable 0 the last index is the narrowest format.
  // An empty table gives -1, corrected to 0, and EntryAt then returns the zero entry that matches
  // nothing.
  int32_t index = ResolutionCount - 1;
  if (index < 0 || index >= ResolutionSlots) index = 0;
  ApplyEntry(EntryAt(index, SavedTable), 1);
}

void CCaptureVideo::ApplySavedFormat() {
  int32_t index = SavedIndex;
  if (index < 0 || index >= ResolutionSlots) index = 0;
  ApplyEntry(EntryAt(index, SavedTable), 1);
}

int32_t CCaptureVideo::Pause() {
  if (!MediaControl) return -1;
  if (Paused.load()) return 0;
  // On failure Paused stays false and the slots stay allocated, because the streaming thread may
  // still be writing to them.
  if (!StopAndWait()) return 1;
  Paused.store(true);
  ApplyLastFormat();
  // Must come after the stop, since the slots are shared with the streaming thread.
  GrabberCallback->FreeSlots();
  return 0;
}

int32_t CCaptureVideo::Resume() {
  if (!MediaControl) return -1;
  if (!Paused.load()) return 0;
  Paused.store(false);
  // Pause connected another format without touching SavedIndex or SavedTable, so the caller's
  // choice can be restored from them before the graph runs.
  ApplySavedFormat();
  return RunAndWait() ? 0 : -1;
}

int32_t CCaptureVideo::TakeFrame(uint8_t*& data, int32_t& length) {
  if (!GrabberCallback) return -1;
  return GrabberCallback->TakeFrame(data, length);
}

void CCaptureVideo::ReleaseFrame(int32_t slot) {
  if (GrabberCallback) GrabberCallback->ReleaseFrame(slot);
}

bool CCaptureVideo::ExchangeFrame(int32_t slot, platform::FrameBytes& buffer) {
  return GrabberCallback && GrabberCallback->ExchangeFrame(slot, buffer);
}

bool CCaptureVideo::IsVid1bcf() const {
  // SetDeviceIndex stores any number and EnumDevices can shorten the list, so the index is checked
  // here at each use.
  if (DeviceIndex < 0 || DeviceIndex >= static_cast<int32_t>(DevicePaths.size())) return false;
  return Contains(Lower(DevicePaths[static_cast<size_t>(DeviceIndex)]), kVid1bcf);
}

bool CCaptureVideo::IsResponsive() {
  int32_t min = 0, max = 0, def = 0;
  return GetBrightnessRange(min, max, def);
}

// --- properties ------------------------------------------------------------

void CCaptureVideo::SetProcAmpIfChanged(VideoProcAmpProperty property, int32_t v) {
  if (!VideoProcAmp) return;
  long value = 0, flags = 0;
  const long p = static_cast<long>(property);
  // Passing back the flags that Get returned leaves the automatic or manual mode as it was; only
  // the value changes.
  if (Succeeded(VideoProcAmp->Get(p, value, flags)) && value != v) VideoProcAmp->Set(p, v, flags);
}

void CCaptureVideo::SetBrightness(int32_t v) { SetProcAmpIfChanged(VideoProcAmpProperty::Brightness, v); }
void CCaptureVideo::SetContrast(int32_t v) { SetProcAmpIfChanged(VideoProcAmpProperty::Contrast, v); }
void CCaptureVideo::SetSaturation(int32_t v) { SetProcAmpIfChanged(VideoProcAmpProperty::Saturation, v); }
// The key channel is carried by the backlight compensation property, so that property is not free
// for use as a picture setting.
void CCaptureVideo::SetKeyCode(int32_t v) {
  SetProcAmpIfChanged(VideoProcAmpProperty::BacklightCompensation, v);
}

int32_t CCaptureVideo::GetKeyCode() {
  if (!VideoProcAmp) return 0;
  long value = 0, flags = 0;
  // A failed read gives 0, which callers cannot tell from a key value of 0.
  if (Failed(VideoProcAmp->Get(static_cast<long>(VideoProcAmpProperty::BacklightCompensation), value, flags)))
    return 0;
  return static_cast<int32_t>(value);
}

void CCaptureVideo::SetCameraManual(CameraControlProperty property, int32_t v) {
  if (!CameraControl) return;
  long value = 0, flags = 0;
  const long p = static_cast<long>(property);
  // The value read is not used; Get only shows that the camera supports the property. Writing
  // always, even an equal value, is what takes the control out of automatic mode.
  if (Succeeded(CameraControl->Get(p, value, flags))) CameraControl->Set(p, v, Flags_Manual);
}

void CCaptureVideo::SetExposure(int32_t v) { SetCameraManual(CameraControlProperty::Exposure, v); }
void CCaptureVideo::SetFocus(int32_t v) { SetCameraManual(CameraControlProperty::Focus, v); }

int32_t CCaptureVideo::GetFocus() {
  if (!CameraControl) return -1;
  long value = 0, flags = 0;
  if (Failed(CameraControl->Get(static_cast<long>(CameraControlProperty::Focus), value, flags))) return -1;
  return static_cast<int32_t>(value);
}

void CCaptureVideo::SetAutoExposure() {
  if (!CameraControl) return;
  long min = 0, max = 0, step = 0, def = 0, caps = 0;
  const long p = static_cast<long>(CameraControlProperty::Exposure);
  // Set needs a value even in automatic mode, so the default from the range is passed along.
  if (Succeeded(CameraControl->GetRange(p, min, max, step, def, caps))) CameraControl->Set(p, def, Flags_Auto);
}

void CCaptureVideo::SetAutoFocus() {
  if (!CameraControl) return;
  long value = 0, flags = 0;
  const long p = static_cast<long>(CameraControlProperty::Focus);
  // Unlike SetAutoExposure this checks the mode first, so calling it repeatedly does not send the
  // focus command again.
  if (Failed(CameraControl->Get(p, value, flags)) || flags == Flags_Auto) return;
  long min = 0, max = 0, step = 0, def = 0, caps = 0;
  // Reset to 0 in case the failed call had already written something to def.
  if (Failed(CameraControl->GetRange(p, min, max, step, def, caps))) def = 0;
  CameraControl->Set(p, def, Flags_Auto);
}

// Reads into local longs, as the interface works with long, and copies them only on success, so
// the caller's variables keep their values when the query fails.
bool CCaptureVideo::ProcAmpRange(VideoProcAmpProperty property, int32_t& min, int32_t& max, int32_t& def) {
  if (!VideoProcAmp) return false;
  long mn = 0, mx = 0, step = 0, d = 0, caps = 0;
  if (Failed(VideoProcAmp->GetRange(static_cast<long>(property), mn, mx, step, d, caps))) return false;
  min = static_cast<int32_t>(mn);
  max = static_cast<int32_t>(mx);
  def = static_cast<int32_t>(d);
  return true;
}

// The same contract as ProcAmpRange, over the camera control interface.
bool CCaptureVideo::CameraRange(CameraControlProperty property, int32_t& min, int32_t& max, int32_t& def) {
  if (!CameraControl) return false;
  long mn = 0, mx = 0, step = 0, d = 0, caps = 0;
  if (Failed(CameraControl->GetRange(static_cast<long>(property), mn, mx, step, d, caps))) return false;
  min = static_cast<int32_t>(mn);
  max = static_cast<int32_t>(mx);
  def = static_cast<int32_t>(d);
  return true;
}

bool CCaptureVideo::GetBrightnessRange(int32_t& min, int32_t& max, int32_t& def) {
  return ProcAmpRange(VideoProcAmpProperty::Brightness, min, max, def);
}
bool CCaptureVideo::GetContrastRange(int32_t& min, int32_t& max, int32_t& def) {
  return ProcAmpRange(VideoProcAmpProperty::Contrast, min, max, def);
}
bool CCaptureVideo::GetSaturationRange(int32_t& min, int32_t& max, int32_t& def) {
  return ProcAmpRange(VideoProcAmpProperty::Saturation, min, max, def);
}
bool CCaptureVideo::GetKeyCodeRange(int32_t& min, int32_t& max, int32_t& def) {
  return ProcAmpRange(VideoProcAmpProperty::BacklightCompensation, min, max, def);
}
bool CCaptureVideo::GetExposureRange(int32_t& min, int32_t& max, int32_t& def) {
  return CameraRange(CameraControlProperty::Exposure, min, max, def);
}
bool CCaptureVideo::GetFocusRange(int32_t& min, int32_t& max, int32_t& def) {
  return CameraRange(CameraControlProperty::Focus, min, max, def);
}

// --- probe -------------------------------------------------------------------

int32_t ProbeCameraInUse(const std::string& friendlyName) {
  // Several inputs can share a name; all of them are tried, and one that fails sets the result to
  // 1 for good, whatever the later ones do.
  int32_t result = 0;
  std::vector<DeviceMoniker> monikers;
  if (Failed(CreateVideoInputEnumerator(monikers))) return result;
  for (const auto& m : monikers) {
    std::string name;
    if (Failed(m.ReadFriendlyName(name)) || name != friendlyName) continue;
    std::shared_ptr<CaptureFilter> filter;
    if (Failed(m.BindToObject(filter))) {
      result = 1;  // listed a moment ago and gone now: it cannot be started
      continue;
    }
    auto graph = std::make_shared<FilterGraph>();
    graph->AddFilter(filter, "");
    CaptureGraphBuilder builder;
    HRESULT hr = builder.SetFiltergraph(graph);
    if (Failed(hr)) return hr;
    // No crossbar exists on this platform: render the capture pin and start it.
    graph->AddFilter(filter, "Capture Filter");
    // Null category, type and sink leave the choice of pin and renderer to the builder, as the
    // probe needs only a working stream and no frames.
    hr = builder.RenderStream(nullptr, nullptr, filter.get(), nullptr, nullptr);
    // StopWhenReady readies the stream and then stops it, which claims the camera without leaving
    // it running; a camera in use elsewhere is expected to fail at this step or at the render
    // before it.
    if (Succeeded(hr)) hr = graph->StopWhenReady();
    if (Failed(hr)) result = 1;
    // Release everything opened here: a stream left behind would keep the
    // camera busy for the next open.
    graph->Stop();
    for (const auto& f : graph->EnumFilters()) graph->RemoveFilter(f.get());
  }
  return result;
}
