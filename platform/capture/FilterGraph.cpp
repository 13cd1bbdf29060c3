/*
 * Carries camera frames from an opened device to a callback. A moniker from the enumerator binds
 * to a CaptureFilter; AddFilter and then RenderStream record it and an optional grabber as the
 * graph's one connection. Run starts the device, whose streaming thread enters OnFrame and goes on
 * through SampleGrabber::Deliver to the callback. Control calls are serialized by the graph's
 * mutex_, while the frame path depends on the deliver_ flag and on a grabber pointer that stays
 * fixed until the stream has ended.
 */
#include "platform/capture/FilterGraph.h"

#include <algorithm>
#include <chrono>

namespace platform::capture {

namespace {

constexpr int64_t kUnitsPerSecond = 10000000;  // media time: 100 ns units

MediaType ToMediaType(const StreamFormat& f) {
  MediaType mt;
  mt.majortype = MEDIATYPE_Video;
  mt.subtype = f.subtype;
  mt.formattype = FORMAT_VideoInfo;
  mt.width = f.width;
  mt.height = f.height;
  // 25 frames a second give 10000000 / 25 = 400000 units a frame. A rate of zero or less gives 0,
  // which also avoids dividing by zero.
  mt.avgTimePerFrame = f.fps > 0 ? kUnitsPerSecond / f.fps : 0;
  return mt;
}

// Only differences of this value mean anything. The steady clock keeps sample times from jumping
// when the system time is set.
double NowSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

HRESULT GetProperty(CaptureFilter& f, std::optional<ControlId> id, long& value, long& flags) {
  if (!id) return E_PROP_ID_UNSUPPORTED;
  return f.Device().GetControl(*id, value, flags);
}

HRESULT SetProperty(CaptureFilter& f, std::optional<ControlId> id, long value, long flags) {
  if (!id) return E_PROP_ID_UNSUPPORTED;
  // At least one mode bit is required, so flags of 0 are refused before the device is touched.
  if (!(flags & (Flags_Auto | Flags_Manual))) return E_INVALIDARG;
  return f.Device().SetControl(*id, value, flags);
}

HRESULT GetPropertyRange(CaptureFilter& f, std::optional<ControlId> id, long& min, long& max,
                         long& step, long& def, long& caps) {
  if (!id) return E_PROP_ID_UNSUPPORTED;
  // Read into a local record first, so a failed query leaves the caller's five values unchanged.
  ControlRange r;
  HRESULT hr = f.Device().GetControlRange(*id, r);
  if (Failed(hr)) return hr;
  min = r.min;
  max = r.max;
  step = r.step;
  def = r.defaultValue;
  caps = r.capsFlags;
  return S_OK;
}

}  // namespace

// --- property interfaces -------------------------------------------------

HRESULT IAMVideoProcAmp::Get(long property, long& value, long& flags) {
  return GetProperty(owner_, ControlFromVideoProcAmp(property), value, flags);
}
HRESULT IAMVideoProcAmp::Set(long property, long value, long flags) {
  return SetProperty(owner_, ControlFromVideoProcAmp(property), value, flags);
}
HRESULT IAMVideoProcAmp::GetRange(long property, long& min, long& max, long& step, long& def,
                                  long& caps) {
  return GetPropertyRange(owner_, ControlFromVideoProcAmp(property), min, max, step, def, caps);
}

HRESULT IAMCameraControl::Get(long property, long& value, long& flags) {
  return GetProperty(owner_, ControlFromCameraControl(property), value, flags);
}
HRESULT IAMCameraControl::Set(long property, long value, long flags) {
  return SetProperty(owner_, ControlFromCameraControl(property), value, flags);
}
HRESULT IAMCameraControl::GetRange(long property, long& min, long& max, long& step, long& def,
                                   long& caps) {
  return GetPropertyRange(owner_, ControlFromCameraControl(property), min, max, step, def, caps);
}

HRESULT IAMStreamConfig::GetNumberOfCapabilities(int& count, int& size) {
  count = static_cast<int>(owner_.Formats().size());
  size = VideoStreamConfigCapsSize;
  return S_OK;
}

HRESULT IAMStreamConfig::GetStreamCaps(int index, MediaType& mediaType) {
  const auto& formats = owner_.Formats();
  // Negative values must be caught before the cast, which would turn -1 into a huge index. With
  // three formats, 0 to 2 pass.
  if (index < 0 || index >= static_cast<int>(formats.size())) return E_INVALIDARG;
  mediaType = ToMediaType(formats[static_cast<size_t>(index)]);
  return S_OK;
}

HRESULT IAMStreamConfig::SetFormat(const MediaType& mt) {
  if (mt.majortype != MEDIATYPE_Video || mt.formattype != FORMAT_VideoInfo)
    return VFW_E_INVALIDMEDIATYPE;
  // The frame time in mt plays no part: the first listed format with this subtype, width and
  // height is chosen, and it brings its own rate.
  for (const auto& f : owner_.Formats()) {
    if (f.subtype == mt.subtype && f.width == mt.width && f.height == mt.height)
      return owner_.SelectFormat(f) ? S_OK : VFW_E_WRONG_STATE;
  }
  return VFW_E_INVALIDMEDIATYPE;
}

HRESULT IAMStreamConfig::GetFormat(MediaType& mediaType) {
  mediaType = ToMediaType(owner_.CurrentFormat());
  return S_OK;
}

// --- capture filter ------------------------------------------------------

CaptureFilter::CaptureFilter(std::unique_ptr<CaptureDevice> device) : device_(std::move(device)) {
  formats_ = device_->Formats();
  if (!formats_.empty()) current_ = formats_.front();
}

CaptureFilter::~CaptureFilter() { device_->StopStreaming(); }

StreamFormat CaptureFilter::CurrentFormat() {
  std::lock_guard<std::mutex> lock(mutex_);
  return current_;
}

// The format is not checked against Formats() here; SetFormat does that by passing only listed
// entries.
bool CaptureFilter::SelectFormat(const StreamFormat& format) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (streaming_) return false;
  current_ = format;
  return true;
}

void CaptureFilter::SetStreaming(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  streaming_ = on;
}

// --- sample grabber ------------------------------------------------------

HRESULT SampleGrabber::SetMediaType(const MediaType& mt) {
  if (mt.majortype != MEDIATYPE_Video) return VFW_E_INVALIDMEDIATYPE;
  if (!(mt.subtype == MEDIASUBTYPE_RGB24 || mt.subtype == Guid{})) return VFW_E_INVALIDMEDIATYPE;
  return S_OK;
}

HRESULT SampleGrabber::SetBufferSamples(bool buffer) { return buffer ? E_NOTIMPL : S_OK; }

// A null callback clears the current one, whatever whichMethod says. The swap is atomic but does
// not wait: a frame already in Deliver may still call the old callback after this returns.
HRESULT SampleGrabber::SetCallback(ISampleGrabberCB* callback, int whichMethod) {
  if (callback && whichMethod != 1) return E_NOTIMPL;
  callback_.store(callback);
  return S_OK;
}

void SampleGrabber::Deliver(FrameConverter& converter, const uint8_t* data, size_t length,
                            const StreamFormat& format, double sampleTime) {
  // Loaded once, so the null check and the calls below use the same pointer even if SetCallback
  // runs meanwhile.
  ISampleGrabberCB* cb = Callback();
  if (!cb) return;
  void* lender = nullptr;
  if (cb->QueryInterface(IID_ISampleGrabberBufferCB, &lender) == S_OK && lender) {
    auto* lending = static_cast<ISampleGrabberBufferCB*>(lender);
    size_t needed = 0;
    // Begin comes before the loan because it yields the size to ask for: a 1280 x 720 frame needs
    // 1280 * 720 * 3 = 2764800 bytes. A frame it refuses costs no loan.
    if (!converter.Begin(data, length, format, needed)) return;
    uint8_t* out = needed <= static_cast<size_t>(INT32_MAX)
                       ? lending->LendBuffer(static_cast<int32_t>(needed))
                       : nullptr;
    // Nothing was lent, so ReturnBuffer is not called, but the conversion Begin left pending must
    // be dropped.
    if (!out) {
      converter.Abandon();
      return;
    }
    // Finish runs first, as an argument, and the loan is returned even when it fails, with filled
    // false.
    lending->ReturnBuffer(sampleTime, converter.Finish(out));
    return;
  }
  const uint8_t* bgr = nullptr;
  size_t bgrLength = 0;
  if (!converter.Convert(data, length, format, bgr, bgrLength)) return;
  if (bgrLength > static_cast<size_t>(INT32_MAX)) return;
  // The bytes lie in the converter's own buffer, which the next frame converted this way
  // overwrites.
  cb->BufferCB(sampleTime, const_cast<uint8_t*>(bgr), static_cast<int32_t>(bgrLength));
}

// --- filter graph --------------------------------------------------------

FilterGraph::FilterGraph() = default;

// The streaming thread must have ended before converter_ and deliverTo_, which OnFrame uses, are
// destroyed.
FilterGraph::~FilterGraph() { Stop(); }

HRESULT FilterGraph::AddFilter(const std::shared_ptr<BaseFilter>& filter, const std::string& name) {
  if (!filter) return E_POINTER;
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& e : entries_) {
    if (e.filter == filter) return E_INVALIDARG;
    if (!name.empty() && e.name == name) return VFW_E_DUPLICATE_NAME;
  }
  // The first unnamed filter becomes "Filter 1". The counter does not go back when a filter is
  // removed.
  entries_.push_back({filter, name.empty() ? "Filter " + std::to_string(++unnamed_) : name});
  return S_OK;
}

HRESULT FilterGraph::RemoveFilter(BaseFilter* filter) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [&](const Entry& e) { return e.filter.get() == filter; });
  if (it == entries_.end()) return VFW_E_NOT_IN_GRAPH;
  // A paused graph with a connected source is streaming too, so pausing is not enough to remove a
  // filter.
  if (streaming_) return VFW_E_WRONG_STATE;
  // Any removed filter breaks the one stream the graph can hold.
  source_.reset();
  grabber_.reset();
  entries_.erase(it);
  return S_OK;
}

std::vector<std::shared_ptr<BaseFilter>> FilterGraph::EnumFilters() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::shared_ptr<BaseFilter>> out;
  for (const auto& e : entries_) out.push_back(e.filter);
  return out;
}

HRESULT FilterGraph::RenderStream(const Guid* category, const Guid* mediaType, BaseFilter* source,
                                  BaseFilter* intermediate, BaseFilter* sink) {
  if (!source) return E_POINTER;
  if (mediaType && *mediaType != MEDIATYPE_Video) return VFW_E_CANNOT_CONNECT;
  if (category && *category != PIN_CATEGORY_PREVIEW && *category != PIN_CATEGORY_CAPTURE)
    return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(mutex_);
  if (streaming_) return VFW_E_WRONG_STATE;
  // Turns a raw pointer into the graph's owning one by comparing addresses only, so a pointer the
  // graph does not hold is never dereferenced.
  auto find = [&](BaseFilter* f) -> std::shared_ptr<BaseFilter> {
    for (const auto& e : entries_)
      if (e.filter.get() == f) return e.filter;
    return nullptr;
  };
  auto src = std::dynamic_pointer_cast<CaptureFilter>(find(source));
  // The second lookup tells a filter of the wrong kind from one that is not in the graph.
  if (!src) return find(source) ? VFW_E_CANNOT_CONNECT : VFW_E_NOT_IN_GRAPH;
  std::shared_ptr<SampleGrabber> grab;
  if (intermediate) {
    grab = std::dynamic_pointer_cast<SampleGrabber>(find(intermediate));
    if (!grab) return find(intermediate) ? VFW_E_CANNOT_CONNECT : VFW_E_NOT_IN_GRAPH;
  }
  if (sink && !std::dynamic_pointer_cast<NullRenderer>(find(sink))) return VFW_E_NOT_IN_GRAPH;
  if (src->Formats().empty()) return VFW_E_CANNOT_CONNECT;
  // Stored only after every check has passed, so a failed call keeps the earlier connection. The
  // sink is checked but not kept, since frames go no further than the grabber.
  source_ = src;
  grabber_ = grab;
  return S_OK;
}

// The caller holds mutex_. Without a source this succeeds and starts nothing; with a stream
// already running it keeps that stream and its start time, so Run after Pause does not restart the
// device.
HRESULT FilterGraph::StartStreamLocked() {
  if (!source_ || streaming_) return S_OK;
  // The grabber and start time are set before the device starts, because frames may arrive before
  // StartStreaming returns.
  deliverTo_ = grabber_;
  startTime_ = NowSeconds();
  // Marked first so that SelectFormat refuses from here on and the format read below stays the
  // current one.
  source_->SetStreaming(true);
  HRESULT hr = source_->Device().StartStreaming(
      source_->CurrentFormat(),
      [this](const uint8_t* data, size_t length, const StreamFormat& format) {
        OnFrame(data, length, format);
      });
  if (Failed(hr)) {
    source_->SetStreaming(false);
    deliverTo_.reset();
    return hr;
  }
  streaming_ = true;
  return S_OK;
}

void FilterGraph::StopStreamLocked() {
  // Cleared first, so frames that arrive during the shutdown are dropped in OnFrame.
  deliver_.store(false);
  if (!streaming_) return;
  // The device joins its streaming thread here; OnFrame never takes mutex_.
  if (source_) {
    source_->Device().StopStreaming();
    source_->SetStreaming(false);
  }
  streaming_ = false;
  // Released only after the device has stopped, as OnFrame holds just a raw pointer to the
  // grabber.
  deliverTo_.reset();
}

HRESULT FilterGraph::Run() {
  std::lock_guard<std::mutex> lock(mutex_);
  HRESULT hr = StartStreamLocked();
  if (Failed(hr)) return hr;
  // Set only once the start has succeeded; frames that arrive earlier are dropped.
  deliver_.store(true);
  state_.store(FilterState::Running);
  return S_OK;
}

// The device keeps streaming, or starts to, and OnFrame drops its frames. A frame already past the
// deliver_ check can still reach the callback after this returns; only Stop waits for it.
HRESULT FilterGraph::Pause() {
  std::lock_guard<std::mutex> lock(mutex_);
  deliver_.store(false);
  HRESULT hr = StartStreamLocked();
  if (Failed(hr)) return hr;
  state_.store(FilterState::Paused);
  return S_OK;
}

HRESULT FilterGraph::Stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  StopStreamLocked();
  state_.store(FilterState::Stopped);
  return S_OK;
}

HRESULT FilterGraph::GetState(int /*timeoutMs*/, FilterState& state) {
  state = state_.load();
  return S_OK;
}

// Pause and Stop each lock mutex_, which is not recursive, so it must not be held here.
HRESULT FilterGraph::StopWhenReady() {
  HRESULT hr = Pause();
  Stop();
  return hr;
}

void FilterGraph::OnFrame(const uint8_t* data, size_t length, const StreamFormat& format) {
  if (!deliver_.load()) return;
  SampleGrabber* grabber = deliverTo_.get();  // fixed while the stream runs
  // Sample times count from the start of the stream, pauses included: a frame handled 2.5 seconds
  // after it gets 2.5.
  if (grabber) grabber->Deliver(converter_, data, length, format, NowSeconds() - startTime_);
}

// --- capture graph builder -----------------------------------------------

HRESULT CaptureGraphBuilder::SetFiltergraph(const std::shared_ptr<FilterGraph>& graph) {
  if (!graph) return E_POINTER;
  graph_ = graph;
  return S_OK;
}

HRESULT CaptureGraphBuilder::RenderStream(const Guid* category, const Guid* mediaType,
                                          BaseFilter* source, BaseFilter* intermediate,
                                          BaseFilter* sink) {
  if (!graph_) return E_FAIL;
  return graph_->RenderStream(category, mediaType, source, intermediate, sink);
}

HRESULT CaptureGraphBuilder::FindStreamConfig(const Guid* category, const Guid* mediaType,
                                              BaseFilter* filter, IAMStreamConfig*& config) {
  config = nullptr;
  auto* capture = dynamic_cast<CaptureFilter*>(filter);
  if (!capture) return E_NOINTERFACE;
  if (mediaType && *mediaType != MEDIATYPE_Video) return E_NOINTERFACE;
  if (category && *category != PIN_CATEGORY_CAPTURE && *category != PIN_CATEGORY_PREVIEW)
    return E_NOINTERFACE;
  // Borrowed from the filter, so it is valid only while the filter lives. The builder's graph is
  // not consulted.
  config = capture->StreamConfig();
  return S_OK;
}

// --- enumeration ---------------------------------------------------------

HRESULT DeviceMoniker::ReadFriendlyName(std::string& name) const {
  if (!info_.hasFriendlyName) return E_FAIL;
  name = info_.friendlyName;
  return S_OK;
}

HRESULT DeviceMoniker::GetDisplayName(std::string& name) const {
  if (info_.devicePath.empty()) return E_FAIL;
  name = info_.devicePath;
  return S_OK;
}

HRESULT DeviceMoniker::BindToObject(std::shared_ptr<CaptureFilter>& filter) const {
  auto device = OpenCaptureDevice(info_);
  if (!device) return E_FAIL;
  filter = std::make_shared<CaptureFilter>(std::move(device));
  return S_OK;
}

// The list is cleared first, so a failure leaves it empty. An empty category gives S_FALSE rather
// than an error, so compare with S_OK before using the first entry.
HRESULT CreateVideoInputEnumerator(std::vector<DeviceMoniker>& monikers) {
  monikers.clear();
  std::vector<DeviceInfo> infos;
  if (!EnumerateVideoInputs(infos)) return E_FAIL;
  for (auto& i : infos) monikers.emplace_back(std::move(i));
  return monikers.empty() ? S_FALSE : S_OK;
}

}  // namespace platform::capture
