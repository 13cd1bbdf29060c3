/*
 * Finds V4L2 capture nodes and drives one of them through a single file descriptor. Control calls
 * go straight to the driver, while StartStreaming sets the format, maps and queues the buffers,
 * turns the stream on and starts a thread. That thread waits in Loop for a filled buffer, hands it
 * to the handler and queues it again, until StopStreaming signals an eventfd and joins it. The
 * buffer list is shared with the thread without a lock, so it may change only while no thread
 * runs.
 */
#include "platform/capture/V4l2Device.h"

#include <fcntl.h>
#include <linux/usb/video.h>
#include <linux/uvcvideo.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/capture/V4l2Controls.h"
#include "platform/capture/V4l2Sysfs.h"
#include "platform/types/UniqueFd.h"

namespace platform::capture {

namespace {

constexpr int kBufferCount = 4;
constexpr int kPollTimeoutMs = 200;

// Repeats a call that a signal interrupted, so callers see only real failures; errno is still that
// of the last attempt.
int Xioctl(int fd, unsigned long request, void* arg) {
  int r;
  do {
    r = ::ioctl(fd, request, arg);
  } while (r < 0 && errno == EINTR);
  return r;
}

using Fd = platform::UniqueFd;

bool IsCaptureNode(int fd) {
  v4l2_capability cap{};
  if (Xioctl(fd, VIDIOC_QUERYCAP, &cap) < 0) return false;
  // The capabilities field covers the whole device, device_caps just this node. Without the
  // distinction a camera's metadata node could pass as a capture node.
  uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
  return (caps & V4L2_CAP_VIDEO_CAPTURE) && (caps & V4L2_CAP_STREAMING);
}

class V4l2Device final : public CaptureDevice {
 public:
  V4l2Device(int fd, std::string node) : fd_(fd), node_(std::move(node)) {}
  ~V4l2Device() override { StopStreaming(); }

  HRESULT GetControl(ControlId id, long& value, long& flags) override {
    const auto map = MapV4l2Control(id);
    v4l2_control c{};
    c.id = map.cid;
    if (Xioctl(fd_.Get(), VIDIOC_G_CTRL, &c) < 0) return ErrnoResult();
    value = id == ControlId::Exposure ? ExposureV4l2ToLog2(c.value) : c.value;
    flags = Flags_Manual;
    if (map.autoCid) {
      v4l2_control a{};
      a.id = map.autoCid;
      if (Xioctl(fd_.Get(), VIDIOC_G_CTRL, &a) == 0 && IsAutoValue(id, a.value)) flags = Flags_Auto;
    }
    return S_OK;
  }

  HRESULT SetControl(ControlId id, long value, long flags) override {
    const auto map = MapV4l2Control(id);
    if (map.autoCid) {
      v4l2_control a{};
      a.id = map.autoCid;
      if (flags & Flags_Auto) {
        if (!SetAuto(id)) return ErrnoResult();
        return S_OK;
      }
      // Manual mode goes first: while the automatic is on, a driver may refuse the value or the
      // camera may overwrite it.
      a.value = id == ControlId::Exposure ? V4L2_EXPOSURE_MANUAL : 0;
      // A camera without the switch is manual already.
      if (Xioctl(fd_.Get(), VIDIOC_S_CTRL, &a) < 0 && errno != EINVAL) return ErrnoResult();
    }
    v4l2_queryctrl q{};
    q.id = map.cid;
    if (Xioctl(fd_.Get(), VIDIOC_QUERYCTRL, &q) < 0) return ErrnoResult();
    int64_t v = id == ControlId::Exposure ? ExposureLog2ToV4l2(value) : value;
    // Out-of-range requests land on the nearest limit instead of failing. Exposure is converted
    // first, so both sides are in driver units: 0 becomes 10000, and with a maximum of 5000 the
    // camera gets 5000.
    v = std::clamp<int64_t>(v, q.minimum, q.maximum);
    v4l2_control c{};
    c.id = map.cid;
    c.value = static_cast<int32_t>(v);
    if (Xioctl(fd_.Get(), VIDIOC_S_CTRL, &c) < 0) return ErrnoResult();
    return S_OK;
  }

  HRESULT GetControlRange(ControlId id, ControlRange& range) override {
    const auto map = MapV4l2Control(id);
    v4l2_queryctrl q{};
    q.id = map.cid;
    if (Xioctl(fd_.Get(), VIDIOC_QUERYCTRL, &q) < 0) return ErrnoResult();
    if (q.flags & V4L2_CTRL_FLAG_DISABLED) return E_PROP_ID_UNSUPPORTED;
    // The limits become whole log2 steps, so 1 to 10000 units is reported as -13 to 0. The
    // driver's own step has no meaning on that scale, hence 1.
    if (id == ControlId::Exposure) {
      range.min = ExposureV4l2ToLog2(q.minimum);
      range.max = ExposureV4l2ToLog2(q.maximum);
      range.defaultValue = ExposureV4l2ToLog2(q.default_value);
      range.step = 1;
    } else {
      range.min = q.minimum;
      range.max = q.maximum;
      range.step = q.step;
      range.defaultValue = q.default_value;
    }
    range.capsFlags = Flags_Manual;
    if (map.autoCid) {
      v4l2_queryctrl a{};
      a.id = map.autoCid;
      if (Xioctl(fd_.Get(), VIDIOC_QUERYCTRL, &a) == 0 && !(a.flags & V4L2_CTRL_FLAG_DISABLED))
        range.capsFlags |= Flags_Auto;
    }
    return S_OK;
  }

  int FindExtensionUnit(const Guid& unitGuid) override {
    std::string usb = UsbDeviceFolder(SysfsRoot, node_);
    if (usb.empty()) return -1;
    std::ifstream in(usb + "/descriptors", std::ios::binary);
    if (!in) return -1;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return FindExtensionUnitInDescriptors(bytes.data(), bytes.size(), unitGuid);
  }

  int XuSet(int unit, uint8_t selector, const uint8_t* data, size_t len) override {
    return XuQuery(unit, selector, UVC_SET_CUR, const_cast<uint8_t*>(data), len);
  }
  int XuGet(int unit, uint8_t selector, uint8_t* data, size_t len) override {
    return XuQuery(unit, selector, UVC_GET_CUR, data, len);
  }

  // Walks the pixel formats and, for each usable one, its sizes, raising the index until the
  // driver refuses it. A camera that answers neither gives an empty vector.
  std::vector<StreamFormat> Formats() override {
    std::vector<StreamFormat> out;
    for (uint32_t fi = 0;; ++fi) {
      v4l2_fmtdesc fd{};
      fd.index = fi;
      fd.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      if (Xioctl(fd_.Get(), VIDIOC_ENUM_FMT, &fd) < 0) break;
      Guid subtype;
      if (fd.pixelformat == V4L2_PIX_FMT_MJPEG) subtype = MEDIASUBTYPE_MJPG;
      else if (fd.pixelformat == V4L2_PIX_FMT_YUYV) subtype = MEDIASUBTYPE_YUY2;
      else continue;  // nothing else can be converted
      for (uint32_t si = 0;; ++si) {
        v4l2_frmsizeenum fs{};
        fs.index = si;
        fs.pixel_format = fd.pixelformat;
        if (Xioctl(fd_.Get(), VIDIOC_ENUM_FRAMESIZES, &fs) < 0 || fs.type != V4L2_FRMSIZE_TYPE_DISCRETE)
          break;
        StreamFormat f{subtype, static_cast<int32_t>(fs.discrete.width),
                       static_cast<int32_t>(fs.discrete.height), 30};
        v4l2_frmivalenum fiv{};
        fiv.pixel_format = fd.pixelformat;
        fiv.width = fs.discrete.width;
        fiv.height = fs.discrete.height;
        // Just index 0 is asked for, the first interval the driver lists. An interval is seconds
        // per frame, so the rate is its inverse: 1/30 gives 30. If it cannot be read, the 30 set
        // above stays.
        if (Xioctl(fd_.Get(), VIDIOC_ENUM_FRAMEINTERVALS, &fiv) == 0 &&
            fiv.type == V4L2_FRMIVAL_TYPE_DISCRETE && fiv.discrete.numerator > 0)
          f.fps = static_cast<int32_t>(fiv.discrete.denominator / fiv.discrete.numerator);
        out.push_back(f);
      }
    }
    return out;
  }

  HRESULT StartStreaming(const StreamFormat& format, RawFrameHandler handler) override {
    // A running stream must end first, because a driver may refuse a new format while buffers are
    // allocated.
    StopStreaming();
    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    fmt.fmt.pix.width = static_cast<uint32_t>(format.width);
    fmt.fmt.pix.height = static_cast<uint32_t>(format.height);
    fmt.fmt.pix.pixelformat = format.subtype == MEDIASUBTYPE_YUY2 ? V4L2_PIX_FMT_YUYV : V4L2_PIX_FMT_MJPEG;
    fmt.fmt.pix.field = V4L2_FIELD_ANY;
    if (Xioctl(fd_.Get(), VIDIOC_S_FMT, &fmt) < 0) return ErrnoResult();
    // The driver may answer with another size than asked for; the handler must be told the size
    // that the frames really have.
    StreamFormat actual = format;
    actual.width = static_cast<int32_t>(fmt.fmt.pix.width);
    actual.height = static_cast<int32_t>(fmt.fmt.pix.height);
    if (format.fps > 0) {
      v4l2_streamparm parm{};
      parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      parm.parm.capture.timeperframe.numerator = 1;
      parm.parm.capture.timeperframe.denominator = static_cast<uint32_t>(format.fps);
      Xioctl(fd_.Get(), VIDIOC_S_PARM, &parm);  // best effort: the driver picks the nearest
    }
    v4l2_requestbuffers req{};
    req.count = kBufferCount;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    if (Xioctl(fd_.Get(), VIDIOC_REQBUFS, &req) < 0) return ErrnoResult();
    requested_ = true;
    if (req.count < 2) {
      ReleaseBuffers();
      return HResultFromErrno(ENOMEM);
    }
    for (uint32_t i = 0; i < req.count; ++i) {
      v4l2_buffer b{};
      b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      b.memory = V4L2_MEMORY_MMAP;
      b.index = i;
      if (Xioctl(fd_.Get(), VIDIOC_QUERYBUF, &b) < 0) return FailStart();
      void* p = ::mmap(nullptr, b.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_.Get(), b.m.offset);
      if (p == MAP_FAILED) return FailStart();
      buffers_.push_back({p, b.length});
      if (Xioctl(fd_.Get(), VIDIOC_QBUF, &b) < 0) return FailStart();
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Xioctl(fd_.Get(), VIDIOC_STREAMON, &type) < 0) return FailStart();
    wake_.Reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (wake_.Get() < 0) return FailStart();
    streaming_ = true;
    // The thread gets its own copy of the format and owns the handler. It holds a bare this, so
    // the object must stay in place until the join.
    thread_ = std::thread([this, actual, handler = std::move(handler)] { Loop(actual, handler); });
    return S_OK;
  }

  // Order matters: wake and join the thread, stop the stream, then unmap, since Loop may be
  // reading a mapped frame until the join. The steps are guarded, so a second call finds nothing
  // to stop. The handler must not call it, as the thread would then join itself.
  void StopStreaming() override {
    if (thread_.joinable()) {
      uint64_t one = 1;
      [[maybe_unused]] auto n = ::write(wake_.Get(), &one, sizeof one);
      thread_.join();
    }
    if (streaming_) {
      int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      Xioctl(fd_.Get(), VIDIOC_STREAMOFF, &type);
      streaming_ = false;
    }
    ReleaseBuffers();
    wake_.Reset();
  }

 private:
  struct Mapping {
    void* start;
    size_t length;
  };

  static HRESULT ErrnoResult() { return HResultFromErrno(errno ? errno : EIO); }

  // Exposure cannot use the zero test: V4L2_EXPOSURE_AUTO is 0 and manual is 1, so everything
  // except manual counts as automatic.
  static bool IsAutoValue(ControlId id, int32_t v) {
    return id == ControlId::Exposure ? v != V4L2_EXPOSURE_MANUAL : v != 0;
  }

  // Needs a property with an automatic switch. On failure errno is from the last attempt, and
  // SetControl reports it.
  bool SetAuto(ControlId id) {
    const auto map = MapV4l2Control(id);
    v4l2_control a{};
    a.id = map.autoCid;
    if (id == ControlId::Focus) {
      a.value = 1;
      return Xioctl(fd_.Get(), VIDIOC_S_CTRL, &a) == 0;
    }
    // UVC cameras offer aperture priority as their automatic mode; others full auto.
    a.value = V4L2_EXPOSURE_APERTURE_PRIORITY;
    if (Xioctl(fd_.Get(), VIDIOC_S_CTRL, &a) == 0) return true;
    a.value = V4L2_EXPOSURE_AUTO;
    return Xioctl(fd_.Get(), VIDIOC_S_CTRL, &a) == 0;
  }

  int XuQuery(int unit, uint8_t selector, uint8_t query, uint8_t* data, size_t len) {
    // The request holds the unit in 8 bits and the size in 16; larger numbers would be cut off
    // silently, so they are refused before the camera is asked.
    if (unit < 0 || unit > 255 || !data || len == 0 || len > 0xFFFF) return -EINVAL;
    uvc_xu_control_query q{};
    q.unit = static_cast<uint8_t>(unit);
    q.selector = selector;
    q.query = query;
    q.size = static_cast<uint16_t>(len);
    q.data = data;
    if (Xioctl(fd_.Get(), UVCIOC_CTRL_QUERY, &q) < 0) return -(errno ? errno : EIO);
    return 0;
  }

  HRESULT FailStart() {
    // Read first, because the cleanup calls below can change errno. The stream may not have been
    // turned on yet, so the result of turning it off is ignored.
    HRESULT hr = ErrnoResult();
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    Xioctl(fd_.Get(), VIDIOC_STREAMOFF, &type);
    ReleaseBuffers();
    return hr;
  }

  // Unmaps and gives the buffers back, so another process can stream. The
  // queue is given back whenever it was requested, also when a start failed
  // before a buffer was mapped: until then this handle owns the stream.
  void ReleaseBuffers() {
    // Mappings go before the request for zero buffers, since a driver may refuse to free buffers
    // that are still mapped.
    for (auto& m : buffers_) ::munmap(m.start, m.length);
    buffers_.clear();
    if (requested_) {
      requested_ = false;
      v4l2_requestbuffers req{};
      req.count = 0;
      req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      req.memory = V4L2_MEMORY_MMAP;
      Xioctl(fd_.Get(), VIDIOC_REQBUFS, &req);
    }
  }

  // Ends on the wake event, on unplugging or on a driver error, without telling the handler;
  // streaming_ and the buffers stay until StopStreaming clears them.
  void Loop(StreamFormat format, const RawFrameHandler& handler) {
    pollfd fds[2] = {{fd_.Get(), POLLIN, 0}, {wake_.Get(), POLLIN, 0}};
    for (;;) {
      int r = ::poll(fds, 2, kPollTimeoutMs);
      if (r < 0 && errno != EINTR) return;
      if (fds[1].revents) return;
      if (r <= 0) continue;
      if (fds[0].revents & (POLLERR | POLLHUP)) return;  // unplugged
      v4l2_buffer b{};
      b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      b.memory = V4L2_MEMORY_MMAP;
      if (Xioctl(fd_.Get(), VIDIOC_DQBUF, &b) < 0) {
        if (errno == EAGAIN) continue;
        return;
      }
      // A damaged frame, or one whose size does not fit its mapping, is skipped but still queued
      // again below; otherwise the camera would run out of buffers.
      if (b.index < buffers_.size() && !(b.flags & V4L2_BUF_FLAG_ERROR) &&
          b.bytesused <= buffers_[b.index].length)
        handler(static_cast<const uint8_t*>(buffers_[b.index].start), b.bytesused, format);
      // From here the camera may overwrite the buffer, so the handler must copy what it keeps
      // before it returns.
      if (Xioctl(fd_.Get(), VIDIOC_QBUF, &b) < 0) return;
    }
  }

  Fd fd_;
  std::string node_;
  Fd wake_;               // eventfd that ends the loop
  std::vector<Mapping> buffers_;  // written only while no loop runs
  bool requested_ = false;        // REQBUFS gave this handle the queue
  bool streaming_ = false;
  std::thread thread_;
};

}  // namespace

// A node that cannot be opened, cannot capture or has no device link is skipped, so true with an
// empty list is possible.
bool EnumerateV4l2Inputs(std::vector<DeviceInfo>& out) {
  out.clear();
  std::error_code ec;
  if (!std::filesystem::is_directory(std::string(SysfsRoot) + "/class/video4linux", ec)) return false;
  for (const auto& node : ListVideoNodes(SysfsRoot)) {
    std::string dev = "/dev/" + node;
    Fd fd(::open(dev.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    if (fd.Get() < 0 || !IsCaptureNode(fd.Get())) continue;
    auto path = BuildDevicePath(SysfsRoot, node);
    if (!path) continue;
    DeviceInfo info;
    if (auto name = ReadNodeName(SysfsRoot, node)) {
      info.friendlyName = *name;
      info.hasFriendlyName = true;
    }
    info.devicePath = *path;
    info.location = dev;
    out.push_back(std::move(info));
  }
  return true;
}

std::unique_ptr<CaptureDevice> OpenV4l2Device(const DeviceInfo& info) {
  int fd = ::open(info.location.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  // The descriptor has no owner yet, so it is closed by hand; below, the device takes it over.
  if (!IsCaptureNode(fd)) {
    ::close(fd);
    return nullptr;
  }
  std::string node = std::filesystem::path(info.location).filename().string();
  return std::make_unique<V4l2Device>(fd, node);
}

}  // namespace platform::capture
