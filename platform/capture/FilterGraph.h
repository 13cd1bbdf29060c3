#pragma once
// The capture graph the camera code is written against: device monikers,
// a capture filter with its property interfaces and stream configuration,
// a sample grabber that hands every frame to a callback as bottom-up BGR24,
// a null renderer, and a filter graph that connects and runs them.
//
// Objects are shared_ptr-owned (no reference counting by hand). A graph and
// its filters may be used from several threads, one call at a time per
// graph; the sample-grabber callback runs on the graph's streaming thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/capture/CaptureDevice.h"
#include "platform/capture/FrameConverter.h"

namespace platform::capture {

constexpr Guid IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr Guid IID_ISampleGrabberCB{0x0579154A, 0x2B53, 0x4994, {0xB0, 0xD0, 0xE7, 0x73, 0x14, 0x8E, 0xFF, 0x85}};
constexpr Guid IID_ISampleGrabberBufferCB{0x4161D145, 0x4DBE, 0x4EAF, {0xA8, 0x09, 0x64, 0xF9, 0x98, 0x1D, 0x88, 0x59}};
constexpr Guid IID_ISampleGrabber{0x6B652FFF, 0x11FE, 0x4FCE, {0x92, 0xAD, 0x02, 0x66, 0xB5, 0xD7, 0xC7, 0x8F}};

// A media sample; the grabber never passes one (it calls BufferCB).
struct IMediaSample;

// The grabber's callback. Its owner governs its lifetime; AddRef and
// Release are there for the interface's shape only.
class ISampleGrabberCB {
 public:
  virtual HRESULT QueryInterface(const Guid& iid, void** object) = 0;
  virtual unsigned long AddRef() = 0;
  virtual unsigned long Release() = 0;
  virtual HRESULT SampleCB(double sampleTime, IMediaSample* sample) = 0;
  // One frame: bottom-up BGR24 rows of the current format, width x height x 3
  // bytes, valid only during the call. Called on the streaming thread.
  virtual HRESULT BufferCB(double sampleTime, uint8_t* buffer, int32_t length) = 0;

 protected:
  virtual ~ISampleGrabberCB() = default;
};

// What a callback answers for IID_ISampleGrabberBufferCB when it keeps
// frames in memory of its own: it lends that memory for each frame, and the
// grabber converts the frame straight into it instead of into a buffer of
// its own that BufferCB would copy. BufferCB is then not called. Both calls
// run on the streaming thread, one frame at a time.
class ISampleGrabberBufferCB {
 public:
  // Memory for one frame of `length` bytes, or null to drop the frame
  // unconverted (no room, or a length the callback refuses).
  virtual uint8_t* LendBuffer(int32_t length) = 0;
  // Ends the loan of the last LendBuffer: filled, the memory holds the
  // converted frame (bottom-up BGR24 rows, the length lent for); otherwise
  // the frame was damaged and the memory holds no picture.
  virtual void ReturnBuffer(double sampleTime, bool filled) = 0;

 protected:
  virtual ~ISampleGrabberBufferCB() = default;
};

class BaseFilter {
 public:
  virtual ~BaseFilter() = default;
};

class CaptureFilter;

// Picture properties of a capture filter: Brightness 0, Contrast 1,
// Saturation 3, BacklightCompensation 8. Results 0 or negative; properties
// the camera lacks give E_PROP_ID_UNSUPPORTED. Any thread.
class IAMVideoProcAmp {
 public:
  explicit IAMVideoProcAmp(CaptureFilter& owner) : owner_(owner) {}
  HRESULT Get(long property, long& value, long& flags);
  HRESULT Set(long property, long value, long flags);
  HRESULT GetRange(long property, long& min, long& max, long& step, long& defaultValue, long& capsFlags);

 private:
  CaptureFilter& owner_;  // borrowed: the filter owns this object
};

// Camera controls of a capture filter: Exposure 4 (log2 seconds), Focus 6.
// Flags_Auto lets the camera choose. Same results as IAMVideoProcAmp.
class IAMCameraControl {
 public:
  explicit IAMCameraControl(CaptureFilter& owner) : owner_(owner) {}
  HRESULT Get(long property, long& value, long& flags);
  HRESULT Set(long property, long value, long flags);
  HRESULT GetRange(long property, long& min, long& max, long& step, long& defaultValue, long& capsFlags);

 private:
  CaptureFilter& owner_;  // borrowed: the filter owns this object
};

// Stream formats of the capture pin, in the driver's order.
class IAMStreamConfig {
 public:
  explicit IAMStreamConfig(CaptureFilter& owner) : owner_(owner) {}
  // Number of formats and the size of one capability record
  // (VideoStreamConfigCapsSize). 0 or negative.
  HRESULT GetNumberOfCapabilities(int& count, int& size);
  // Format `index` (video, VideoInfo, subtype, width, height, frame time).
  // E_INVALIDARG outside 0..count-1.
  HRESULT GetStreamCaps(int index, MediaType& mediaType);
  // Chooses the format the pin streams next. VFW_E_WRONG_STATE while the
  // filter streams; VFW_E_INVALIDMEDIATYPE for a format the pin does not offer.
  HRESULT SetFormat(const MediaType& mediaType);
  // The format chosen now.
  HRESULT GetFormat(MediaType& mediaType);

 private:
  CaptureFilter& owner_;  // borrowed: the filter owns this object
};

// The bound video-input device.
class CaptureFilter : public BaseFilter {
 public:
  explicit CaptureFilter(std::unique_ptr<CaptureDevice> device);
  ~CaptureFilter() override;

  // The property interfaces; never null for a bound filter.
  IAMVideoProcAmp* VideoProcAmp() { return &videoProcAmp_; }
  IAMCameraControl* CameraControl() { return &cameraControl_; }
  IAMStreamConfig* StreamConfig() { return &streamConfig_; }

  // Extension-unit access by unit GUID and selector (see CaptureDevice).
  int FindExtensionUnit(const Guid& unitGuid) { return device_->FindExtensionUnit(unitGuid); }
  int XuSet(int unit, uint8_t selector, const uint8_t* data, size_t len) {
    return device_->XuSet(unit, selector, data, len);
  }
  int XuGet(int unit, uint8_t selector, uint8_t* data, size_t len) {
    return device_->XuGet(unit, selector, data, len);
  }

  CaptureDevice& Device() { return *device_; }
  // Formats as listed once at binding.
  const std::vector<StreamFormat>& Formats() const { return formats_; }
  StreamFormat CurrentFormat();
  bool SelectFormat(const StreamFormat& format);  // false while streaming
  void SetStreaming(bool on);

 private:
  std::unique_ptr<CaptureDevice> device_;
  std::vector<StreamFormat> formats_;
  std::mutex mutex_;  // guards current_, streaming_
  StreamFormat current_{};
  bool streaming_ = false;
  IAMVideoProcAmp videoProcAmp_{*this};
  IAMCameraControl cameraControl_{*this};
  IAMStreamConfig streamConfig_{*this};
};

// Hands every frame that reaches it to its callback as BGR24.
class SampleGrabber : public BaseFilter {
 public:
  // The accepted type; only video of subtype RGB24 (or a zeroed subtype) is
  // accepted, as the grabber delivers nothing else. 0 or VFW_E_INVALIDMEDIATYPE.
  HRESULT SetMediaType(const MediaType& mediaType);
  // Buffering copies of samples is not offered: false only. 0 or E_NOTIMPL.
  HRESULT SetBufferSamples(bool buffer);
  // whichMethod 1: BufferCB for every frame; 0 (SampleCB) is not offered.
  // The callback is borrowed and must outlive the graph's streaming.
  HRESULT SetCallback(ISampleGrabberCB* callback, int whichMethod);
  ISampleGrabberCB* Callback() const { return callback_.load(); }

  // One camera frame for the callback: converted with `converter` to BGR24
  // (into the callback's own memory when it lends it, see
  // ISampleGrabberBufferCB) and handed on. A frame that does not convert,
  // or that meets no callback, is dropped. Streaming thread.
  void Deliver(FrameConverter& converter, const uint8_t* data, size_t length,
               const StreamFormat& format, double sampleTime);

 private:
  std::atomic<ISampleGrabberCB*> callback_{nullptr};  // borrowed
};

// The end of the preview stream; discards what reaches it.
class NullRenderer : public BaseFilter {};

// IMediaControl: run, pause, stop and state of a graph.
class IMediaControl {
 public:
  virtual ~IMediaControl() = default;
  virtual HRESULT Run() = 0;
  virtual HRESULT Pause() = 0;
  virtual HRESULT Stop() = 0;
  // The state now (transitions here are immediate, so timeoutMs is not waited).
  virtual HRESULT GetState(int timeoutMs, FilterState& state) = 0;
  // Pauses (which starts the device's stream) and then stops; a failure to
  // start the stream is returned.
  virtual HRESULT StopWhenReady() = 0;
};

// The filter graph. Run starts the capture device's stream when the capture
// filter is connected; frames go through the grabber to its callback while
// the graph runs. Stop returns only once no callback runs any more.
class FilterGraph : public IMediaControl {
 public:
  FilterGraph();
  ~FilterGraph() override;
  FilterGraph(const FilterGraph&) = delete;
  FilterGraph& operator=(const FilterGraph&) = delete;

  // Adds a filter under a name (names are unique; an empty name gets one).
  // 0, VFW_E_DUPLICATE_NAME, or E_POINTER.
  HRESULT AddFilter(const std::shared_ptr<BaseFilter>& filter, const std::string& name);
  // Removes a filter and breaks its connections. 0 or VFW_E_NOT_IN_GRAPH.
  // Stop the graph first: removing from a running graph is VFW_E_WRONG_STATE.
  HRESULT RemoveFilter(BaseFilter* filter);
  std::vector<std::shared_ptr<BaseFilter>> EnumFilters();

  // Connects source -> intermediate -> sink. Intermediate and sink may be
  // null (the stream then ends in a renderer of the graph's own). Every
  // given filter must be in the graph; the source must be a CaptureFilter and
  // the intermediate, when given, a SampleGrabber. Category and media type
  // are accepted as given (PIN_CATEGORY_PREVIEW/CAPTURE, MEDIATYPE_Video or
  // null). 0 or a negative result.
  HRESULT RenderStream(const Guid* category, const Guid* mediaType, BaseFilter* source,
                       BaseFilter* intermediate, BaseFilter* sink);

  HRESULT Run() override;
  HRESULT Pause() override;
  HRESULT Stop() override;
  HRESULT GetState(int timeoutMs, FilterState& state) override;
  HRESULT StopWhenReady() override;

 private:
  struct Entry {
    std::shared_ptr<BaseFilter> filter;
    std::string name;
  };
  HRESULT StartStreamLocked();
  void StopStreamLocked();
  void OnFrame(const uint8_t* data, size_t length, const StreamFormat& format);

  std::mutex mutex_;  // guards entries_, the connection, state_ changes
  std::vector<Entry> entries_;
  std::shared_ptr<CaptureFilter> source_;    // connected source; null when not connected
  std::shared_ptr<SampleGrabber> grabber_;   // connected grabber; may be null
  bool streaming_ = false;
  std::atomic<FilterState> state_{FilterState::Stopped};
  std::atomic<bool> deliver_{false};         // read by the streaming thread
  std::shared_ptr<SampleGrabber> deliverTo_;  // set only while no stream runs
  FrameConverter converter_;                 // used only on the streaming thread
  double startTime_ = 0;
  int unnamed_ = 0;
};

// ICaptureGraphBuilder2: renders streams of a graph and finds the stream
// configuration of a capture pin.
class CaptureGraphBuilder {
 public:
  HRESULT SetFiltergraph(const std::shared_ptr<FilterGraph>& graph);
  // See FilterGraph::RenderStream. E_FAIL without a graph.
  HRESULT RenderStream(const Guid* category, const Guid* mediaType, BaseFilter* source,
                       BaseFilter* intermediate, BaseFilter* sink);
  // The stream configuration of a capture filter's capture pin.
  // E_NOINTERFACE when the filter is not a capture filter.
  HRESULT FindStreamConfig(const Guid* category, const Guid* mediaType, BaseFilter* filter,
                           IAMStreamConfig*& config);

 private:
  std::shared_ptr<FilterGraph> graph_;
};

// One entry of the video-input category.
class DeviceMoniker {
 public:
  explicit DeviceMoniker(DeviceInfo info) : info_(std::move(info)) {}
  // "FriendlyName" of the device; E_FAIL when it has none.
  HRESULT ReadFriendlyName(std::string& name) const;
  // The device path (display name), as built by the backend.
  HRESULT GetDisplayName(std::string& name) const;
  // Opens the device as a capture filter. E_FAIL when it is gone.
  HRESULT BindToObject(std::shared_ptr<CaptureFilter>& filter) const;
  const DeviceInfo& Info() const { return info_; }

 private:
  DeviceInfo info_;
};

// The video-input category in its stable order: S_OK with at least one
// device, S_FALSE when the category is empty, E_FAIL when it cannot be listed.
HRESULT CreateVideoInputEnumerator(std::vector<DeviceMoniker>& monikers);

}  // namespace platform::capture
