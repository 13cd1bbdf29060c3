#pragma once
// One USB document camera seen through the capture graph: device listing
// and choice, the graph whose grabber fills the two frame slots, the two
// resolution tables, format switching, pause and resume, and the picture
// properties including the key channel.
//
// No lock of its own: the USB camera API keeps the order of calls between
// the connect, frame, key and GUI threads; the frame slots are the only state
// shared with the streaming thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "camera/Samplegrabbercb.h"
#include "platform/capture/FilterGraph.h"

enum TCameraRole { roleMain = 0, roleSecond = 1 };

// Resolutions are read from cameras down to this many pixels (1280 x 720).
constexpr int64_t MinResolutionPixels = 921600;
// Entries of the resolution array, of which at most MaxStoredResolutions are filled.
constexpr int ResolutionSlots = 32;
constexpr int MaxStoredResolutions = 31;
// The count offered to callers never exceeds this.
constexpr int MaxOfferedResolutions = 30;
// The open test fails when the camera takes longer than this to answer.
constexpr int OpenTestLimitMs = 1000;

struct ResolutionEntry {
  int32_t Width = 0;
  int32_t Height = 0;
  platform::capture::Guid Subtype{};
};

class CCaptureVideo {
 public:
  CCaptureVideo();
  // Stops the graph, releases every filter and interface, empties the graph
  // and frees the frame slots.
  virtual ~CCaptureVideo();
  CCaptureVideo(const CCaptureVideo&) = delete;
  CCaptureVideo& operator=(const CCaptureVideo&) = delete;

  // Lists the device paths of USB video inputs into DevicePaths. Returns the
  // number of video inputs of any bus that have a friendly name, or -1 when
  // the category cannot be listed or is empty.
  int32_t EnumDevices();
  // The device index the role's rule picks from DevicePaths (the last
  // enumerated wins among equals; excludeIndex is skipped), -1 for none.
  // Sets ManualFocus; does not store the index.
  int32_t ChooseDevice(TCameraRole role, int32_t excludeIndex);
  int32_t GetDeviceIndex() const { return DeviceIndex; }
  void SetDeviceIndex(int32_t index) { DeviceIndex = index; }

  // Builds the graph for DeviceIndex and runs the open test. 0 open (also
  // when already open), 1 device unusable (cannot be bound, brightness range
  // unreadable or slower than OpenTestLimitMs), or the negative result of a
  // failed graph step.
  int32_t BuildGraph();
  // Reads the capture pin's formats into the two tables. 0, or 1 when the
  // pin has no stream configuration (tables then empty).
  int32_t LoadResolutions();
  // Applies entry `index` of table 1 (table == 1) or table 0 (any other
  // value) and runs the graph. 0 applied and running (also when no format
  // matched: the graph then runs with its previous format), 1 failed. An
  // index outside the table is an all-zero entry that matches nothing.
  int32_t SetResolution(int32_t index, int32_t table);
  // Width / height of table-0 entry i, 0 when i is outside 0..ResolutionCount-1.
  int32_t GetResolutionWidth(int32_t i) const;
  int32_t GetResolutionHeight(int32_t i) const;
  // ResolutionCount, at most MaxOfferedResolutions.
  int32_t GetResolutionCount() const;

  // Stops the graph, connects the narrowest format and frees the slots.
  // 0 paused (or already), 1 the graph would not stop, -1 no graph. Called by
  // the camera's own frame thread between two frames.
  int32_t Pause();
  // Reconnects the saved format and runs. 0 running (or not paused), -1 no
  // graph or the graph would not run.
  int32_t Resume();
  bool IsPaused() const { return Paused.load(); }

  // The frame slots (see SampleGrabberCB). -1 without a callback object.
  int32_t TakeFrame(uint8_t*& data, int32_t& length);
  void ReleaseFrame(int32_t slot);
  bool ExchangeFrame(int32_t slot, platform::FrameBytes& buffer);

  std::string GetDeviceName() const { return DeviceName; }
  // The path at DeviceIndex contains "vid_1bcf" (false when the index is outside the list).
  bool IsVid1bcf() const;
  // The camera still answers (its brightness range can be read).
  bool IsResponsive();
  bool HasManualFocus() const { return ManualFocus; }

  // Picture properties. Set* write only when Get succeeds (Brightness,
  // Contrast, Saturation and the key code only when the value differs, with
  // the flags Get returned; exposure and focus always, as manual). Nothing
  // happens without a built graph.
  void SetBrightness(int32_t v);
  void SetContrast(int32_t v);
  void SetSaturation(int32_t v);
  void SetKeyCode(int32_t v);
  // The key channel's value; 0 when it cannot be read.
  int32_t GetKeyCode();
  void SetExposure(int32_t v);
  void SetFocus(int32_t v);
  // The focus value, -1 when it cannot be read.
  int32_t GetFocus();
  // Exposure back to its default, automatic (when its range can be read).
  void SetAutoExposure();
  // Focus to automatic unless it is already; default value, or 0 without a range.
  void SetAutoFocus();
  // Range queries: true with minimum, maximum and default.
  bool GetBrightnessRange(int32_t& min, int32_t& max, int32_t& def);
  bool GetContrastRange(int32_t& min, int32_t& max, int32_t& def);
  bool GetSaturationRange(int32_t& min, int32_t& max, int32_t& def);
  bool GetKeyCodeRange(int32_t& min, int32_t& max, int32_t& def);
  bool GetExposureRange(int32_t& min, int32_t& max, int32_t& def);
  bool GetFocusRange(int32_t& min, int32_t& max, int32_t& def);

 private:
  // The capture pin's stream configuration; null without a graph or one.
  platform::capture::IAMStreamConfig* StreamConfig();
  // Bytes of the largest picture the capture pin offers as BGR24, at most a
  // slot; 0 when it offers none.
  int32_t LargestFrameBytes();
  bool BindDevice(int32_t index, std::shared_ptr<platform::capture::CaptureFilter>& filter);
  platform::capture::HRESULT CreateGraph();
  bool StopAndWait();
  bool RunAndWait();
  // The entry `index` of `table`, or an all-zero entry when it names none.
  ResolutionEntry EntryAt(int32_t index, int32_t table) const;
  // Reconnects the stream with the capability matching `entry` (nothing when
  // none matches). False when the last graph step failed, the pin has no
  // stream configuration or a filter could not be added back.
  bool ApplyEntry(const ResolutionEntry& entry, int renderTries);
  void ApplyLastFormat();
  void ApplySavedFormat();
  void SetProcAmpIfChanged(platform::capture::VideoProcAmpProperty property, int32_t v);
  bool ProcAmpRange(platform::capture::VideoProcAmpProperty property, int32_t& min, int32_t& max,
                    int32_t& def);
  bool CameraRange(platform::capture::CameraControlProperty property, int32_t& min, int32_t& max,
                   int32_t& def);
  void SetCameraManual(platform::capture::CameraControlProperty property, int32_t v);

  std::shared_ptr<platform::capture::FilterGraph> GraphBuilder;
  std::unique_ptr<platform::capture::CaptureGraphBuilder> CaptureBuilder;
  std::shared_ptr<platform::capture::CaptureFilter> CaptureFilter;
  std::shared_ptr<platform::capture::NullRenderer> NullRenderer;
  platform::capture::IMediaControl* MediaControl = nullptr;  // borrowed from GraphBuilder
  std::shared_ptr<platform::capture::SampleGrabber> SampleGrabber;
  std::unique_ptr<SampleGrabberCB> GrabberCallback;
  platform::capture::IAMVideoProcAmp* VideoProcAmp = nullptr;    // borrowed from CaptureFilter
  platform::capture::IAMCameraControl* CameraControl = nullptr;  // borrowed from CaptureFilter
  std::vector<std::string> DevicePaths;
  std::string DeviceName;
  int32_t DeviceIndex = -1;
  bool Opened = false;
  std::atomic<bool> Paused{false};  // read by the frame thread and the GUI thread
  bool ManualFocus = false;
  int32_t SavedIndex = 0;
  int32_t SavedTable = 0;
  int32_t ResolutionCount = 0;
  ResolutionEntry Resolutions[ResolutionSlots];
};

// Whether the video input named friendlyName (exact byte comparison) can be
// started: 0 yes (also when no input has that name), 1 it cannot (busy or
// gone), a negative result when a graph cannot be created. Everything it
// opens is released before it returns, so the next open finds the camera free.
int32_t ProbeCameraInUse(const std::string& friendlyName);
