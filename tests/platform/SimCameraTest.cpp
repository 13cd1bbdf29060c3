// The simulated backend seen through the capture layer: listing, shared
// control state, the extension unit, streaming through the graph.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <jpeglib.h>
#include <mutex>

#include "platform/capture/ControlHandle.h"
#include "platform/capture/FilterGraph.h"
#include "platform/capture/FrameConverter.h"
#include "platform/capture/SimChip.h"
#include "platform/capture/SimFlashChip.h"
#include "platform/capture/TestCard.h"
#include "platform/messages/Messages.h"
#include "support/SimCamFixture.h"

using namespace platform::capture;

namespace {

// Keeps the first frame that arrives.
class FirstFrame : public ISampleGrabberCB {
 public:
  HRESULT QueryInterface(const Guid&, void**) override { return E_NOINTERFACE; }
  // The object lives on the test's stack, so the counts are fixed and never reach zero; nothing
  // may delete it through Release.
  unsigned long AddRef() override { return 2; }
  unsigned long Release() override { return 1; }
  HRESULT SampleCB(double, IMediaSample*) override { return S_OK; }
  // The bytes are copied, so the test can look at them after the call has returned. Later frames
  // only raise the count, which keeps the first picture steady while the graph runs on.
  HRESULT BufferCB(double, uint8_t* buffer, int32_t length) override {
    std::lock_guard<std::mutex> lock(mutex);
    if (frame.empty()) frame.assign(buffer, buffer + length);
    count++;
    return S_OK;
  }
  bool Has() {
    std::lock_guard<std::mutex> lock(mutex);
    return !frame.empty();
  }
  std::mutex mutex;  // guards frame
  std::vector<uint8_t> frame;
  std::atomic<int> count{0};
};

// A failed or empty listing gives an empty vector, and tests that take .at(0) from it then stop
// with an exception instead of reading past its end.
std::vector<DeviceInfo> Inputs() {
  std::vector<DeviceInfo> infos;
  EnumerateVideoInputs(infos);
  return infos;
}

// Compares one pixel stored as blue, green, red. Each channel may be off by up to 39, which leaves
// room for JPEG and chroma losses: an expected 191 accepts 152 to 230.
bool Near(const uint8_t* px, int b, int g, int r) {
  return std::abs(px[0] - b) < 40 && std::abs(px[1] - g) < 40 && std::abs(px[2] - r) < 40;
}

}  // namespace

class SimCamera : public SimCamFixture {};

TEST_F(SimCamera, ListsPluggedCamerasInCreationOrder) {
  auto a = AddCamera("0c45", "1111");
  auto b = AddCamera("1bcf", "2284", {}, "Second Camera");
  auto infos = Inputs();
  ASSERT_EQ(infos.size(), 2u);
  // The path carries the vendor and product ids and the camera's own id, so two cameras of the
  // same model still get different paths.
  EXPECT_EQ(infos[0].devicePath, "usb#vid_0c45&pid_1111&mi_00#simcam-" + a + "#video0");
  EXPECT_EQ(infos[1].friendlyName, "Second Camera");

  SetPlugged(a, false);
  infos = Inputs();
  ASSERT_EQ(infos.size(), 1u);
  // Checks that it is the first camera that went; the count alone would also fit if the wrong one
  // had been dropped.
  EXPECT_NE(infos[0].devicePath.find("vid_1bcf"), std::string::npos);
  SetPlugged(a, true);
  EXPECT_EQ(Inputs().size(), 2u);
}

TEST_F(SimCamera, ControlsAreSharedAndCheckedAgainstTheirRanges) {
  AddCamera("0c45", "1111");
  // Two separate handles to one camera: what is written through the first must be read through the
  // second, so values have to live with the camera and not in the handle.
  auto first = ControlHandle::Open(Inputs().at(0));
  auto second = ControlHandle::Open(Inputs().at(0));
  ASSERT_TRUE(first && second);
  long value = 0, flags = 0;
  EXPECT_EQ(first->SetVideoProcAmp(0, 12, Flags_Manual), S_OK);
  EXPECT_EQ(second->GetVideoProcAmp(0, value, flags), S_OK);
  EXPECT_EQ(value, 12);
  // A value outside the range and a property the camera lacks are told apart: 65 is refused as a
  // bad argument, property 2 as unsupported.
  EXPECT_EQ(first->SetVideoProcAmp(0, 65, Flags_Manual), E_INVALIDARG);
  EXPECT_EQ(first->GetVideoProcAmp(2, value, flags), E_PROP_ID_UNSUPPORTED);

  ControlRange range;
  ASSERT_EQ(first->GetCameraControlRange(4, range), S_OK);
  EXPECT_EQ(range.capsFlags, Flags_Auto | Flags_Manual);
  EXPECT_EQ(first->GetCameraControl(4, value, flags), S_OK);
  // Exposure starts in automatic mode. Setting a value with the manual flag must switch the mode
  // as well, and the second handle has to see both changes.
  EXPECT_EQ(flags, Flags_Auto);
  EXPECT_EQ(first->SetCameraControl(4, -8, Flags_Manual), S_OK);
  EXPECT_EQ(second->GetCameraControl(4, value, flags), S_OK);
  EXPECT_EQ(value, -8);
  EXPECT_EQ(flags, Flags_Manual);
}

// Each child repeats a read, add one, write cycle on the same state. If the lock did not span the
// whole cycle, two children could both read 7 and both store 8, losing one step. With 4 processes
// of 25 steps, the final value must be 100.
TEST_F(SimCamera, ConcurrentWritersInSeveralProcessesLoseNoUpdate) {
  auto id = AddCamera("0c45", "1111");
  const std::string dir = CameraDir(id);
  constexpr int kProcesses = 4, kIncrements = 25;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = fork();
    if (pid == 0) {
      bool ok = true;
      for (int i = 0; i < kIncrements; ++i)
        ok &= sim::UpdateSimState(dir, [](sim::SimCameraState& s) {
          s.values[static_cast<int>(ControlId::Brightness)]++;
        });
      // The child must leave here without returning: it would otherwise go on with the loop, fork
      // again and run the fixture's clean-up on the folder its parent still uses. _exit also skips
      // the exit handlers and buffered output copied from the parent.
      _exit(ok ? 0 : 1);
    }
    ASSERT_GT(pid, 0);
    children.push_back(pid);
  }
  // All children have to be finished before the state is read, or the sum would be taken too
  // early.
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  sim::SimCameraState s;
  ASSERT_TRUE(sim::ReadSimState(dir, s));
  EXPECT_EQ(s.values[static_cast<int>(ControlId::Brightness)], kProcesses * kIncrements);
}

TEST_F(SimCamera, UnpluggedCameraFailsItsControls) {
  auto id = AddCamera("0c45", "1111");
  auto handle = ControlHandle::Open(Inputs().at(0));
  ASSERT_TRUE(handle);
  SetPlugged(id, false);
  long value = 0, flags = 0;
  EXPECT_TRUE(Failed(handle->GetVideoProcAmp(8, value, flags)));
  EXPECT_EQ(ControlHandle::OpenByPath(handle->Info().devicePath), nullptr);
  SetPlugged(id, true);
  // The handle opened before the unplugging works again after the camera returns, without being
  // opened anew.
  EXPECT_EQ(handle->GetVideoProcAmp(8, value, flags), S_OK);
}

TEST_F(SimCamera, VendorExtensionUnitReachesTheChip) {
  AddCamera("0c45", "1111");
  auto handle = ControlHandle::OpenByPath(Inputs().at(0).devicePath);
  ASSERT_TRUE(handle);
  int unit = handle->FindExtensionUnit(SimChipUnitGuid);
  ASSERT_GE(unit, 0);
  // A GUID that names no unit gives -1, which is why the unit found above is checked with zero or
  // more as success.
  EXPECT_EQ(handle->FindExtensionUnit(MEDIASUBTYPE_MJPG), -1);
  const uint8_t reg[4] = {0x1F, 0x10, 0x00, 0xFF};
  uint8_t out[4] = {};
  // The set picks the register and the get that follows returns the same four bytes with the third
  // filled in, so the two calls must stay in this order.
  EXPECT_EQ(handle->XuSet(unit, 1, reg, 4), 0);
  EXPECT_EQ(handle->XuGet(unit, 1, out, 4), 0);
  // The chip id register of a fresh chip.
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{0x1F, 0x10, SimFlashChip::DefaultChipId, 0xFF}));
  uint8_t flash[11] = {};
  EXPECT_EQ(handle->XuGet(unit, 3, flash, 11), 0);
  // The length has to fit the selector: selector 1 took four bytes above and refuses three, and
  // selector 2 refuses four. For a unit number that was not found, any negative result will do.
  EXPECT_EQ(handle->XuSet(unit, 1, reg, 3), -EINVAL);
  EXPECT_EQ(handle->XuSet(unit, 2, reg, 4), -EINVAL);
  EXPECT_LT(handle->XuSet(unit + 1, 1, reg, 4), 0);
}

TEST_F(SimCamera, OnlyOneHandleStreamsAtATime) {
  AddCamera("0c45", "1111");
  auto info = Inputs().at(0);
  // Opening is not exclusive, so both succeed; the camera is claimed by StartStreaming and given
  // back by StopStreaming.
  auto a = OpenCaptureDevice(info);
  auto b = OpenCaptureDevice(info);
  ASSERT_TRUE(a && b);
  const StreamFormat fmt{MEDIASUBTYPE_MJPG, 1280, 720, 30};
  auto ignore = [](const uint8_t*, size_t, const StreamFormat&) {};
  ASSERT_EQ(a->StartStreaming(fmt, ignore), S_OK);
  EXPECT_EQ(b->StartStreaming(fmt, ignore), HResultFromErrno(EBUSY));
  long value = 0, flags = 0;
  EXPECT_EQ(b->GetControl(ControlId::Brightness, value, flags), S_OK);  // controls stay usable
  a->StopStreaming();
  EXPECT_EQ(b->StartStreaming(fmt, ignore), S_OK);
  b->StopStreaming();
}

TEST_F(SimCamera, GraphDeliversBottomUpBgrOfTheChosenFormat) {
  // Neither tested format is the first in the list, so a graph that ignored SetFormat and took the
  // first would deliver 1920 x 1080 frames and fail the size check.
  AddCamera("0c45", "1111", {Mjpg(1920, 1080), Mjpg(1280, 720), Yuy2(640, 480)});
  struct Case {
    StreamFormat format;
  } cases[] = {{Mjpg(1280, 720)}, {Yuy2(640, 480)}};
  for (const auto& c : cases) {
    std::vector<DeviceMoniker> monikers;
    ASSERT_EQ(CreateVideoInputEnumerator(monikers), S_OK);
    std::shared_ptr<CaptureFilter> capture;
    ASSERT_EQ(monikers.at(0).BindToObject(capture), S_OK);
    auto graph = std::make_shared<FilterGraph>();
    auto grabber = std::make_shared<SampleGrabber>();
    auto sink = std::make_shared<NullRenderer>();
    FirstFrame cb;
    MediaType rgb;
    rgb.majortype = MEDIATYPE_Video;
    // The grabber asks for RGB24 while the camera offers MJPG and YUY2, so the graph has to
    // convert each frame before the callback sees it.
    rgb.subtype = MEDIASUBTYPE_RGB24;
    rgb.formattype = FORMAT_VideoInfo;
    ASSERT_EQ(grabber->SetMediaType(rgb), S_OK);
    // The 1 selects BufferCB. With SampleCB the frame would never be kept and the wait below would
    // run out.
    ASSERT_EQ(grabber->SetCallback(&cb, 1), S_OK);
    ASSERT_EQ(graph->AddFilter(capture, "Capture Filter"), S_OK);
    ASSERT_EQ(graph->AddFilter(grabber, "Grabber"), S_OK);
    ASSERT_EQ(graph->AddFilter(sink, "Null Render Filter"), S_OK);
    MediaType mt;
    mt.majortype = MEDIATYPE_Video;
    mt.formattype = FORMAT_VideoInfo;
    mt.subtype = c.format.subtype;
    mt.width = c.format.width;
    mt.height = c.format.height;
    // The format has to be chosen before the graph runs; the same call is refused as a wrong state
    // once it is running.
    ASSERT_EQ(capture->StreamConfig()->SetFormat(mt), S_OK);
    ASSERT_EQ(graph->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, capture.get(), grabber.get(),
                                  sink.get()),
              S_OK);
    ASSERT_EQ(graph->Run(), S_OK);
    FilterState state;
    graph->GetState(40, state);
    EXPECT_EQ(state, FilterState::Running);
    EXPECT_EQ(capture->StreamConfig()->SetFormat(mt), VFW_E_WRONG_STATE);
    ASSERT_TRUE(WaitServing([&] { return cb.Has(); }, 20000));
    // The checks below read cb.frame without its lock, and cb is destroyed before the graph and
    // grabber declared above it, so deliveries must be over from here on.
    graph->Stop();
    const int w = c.format.width, h = c.format.height;
    // Three bytes a pixel with no padding: 1280 x 720 gives 2764800 bytes.
    ASSERT_EQ(cb.frame.size(), static_cast<size_t>(w) * h * 3);
    // The card's bottom-left corner is blue and its top left bar white; the
    // first buffer row is the picture's bottom row.
    EXPECT_TRUE(Near(&cb.frame[2 * 3], 255, 0, 0));
    // Buffer row h - 2 is the second picture row from the top, and column w / 16 lies well inside
    // the first bar. For 1280 x 720 that is row 718, column 80, so byte (718 * 1280 + 80) * 3 =
    // 2757360.
    EXPECT_TRUE(Near(&cb.frame[(static_cast<size_t>(h - 2) * w + w / 16) * 3], 191, 191, 191));
  }
}

TEST(TestCard, FramesAreJpegWith422Chroma) {
  auto jpeg = TestCardMjpeg(640, 480);
  ASSERT_TRUE(jpeg && jpeg->size() > 1000);
  EXPECT_EQ((*jpeg)[0], 0xFF);
  EXPECT_EQ((*jpeg)[1], 0xD8);
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr jerr{};
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_decompress(&cinfo);
  // The decoder reads straight from this memory without copying it, so jpeg has to outlive cinfo.
  jpeg_mem_src(&cinfo, jpeg->data(), jpeg->size());
  ASSERT_EQ(jpeg_read_header(&cinfo, TRUE), JPEG_HEADER_OK);
  EXPECT_EQ(cinfo.image_width, 640u);
  // Luma sampled 2 x 1 against chroma 1 means half the chroma columns and all the rows, which is
  // 4:2:2.
  EXPECT_EQ(cinfo.comp_info[0].h_samp_factor, 2);
  EXPECT_EQ(cinfo.comp_info[0].v_samp_factor, 1);
  EXPECT_EQ(cinfo.comp_info[1].h_samp_factor, 1);
  jpeg_destroy_decompress(&cinfo);
  // This compares the pointers, not the bytes: a second card with equal content would fail.
  EXPECT_EQ(TestCardMjpeg(640, 480), jpeg);  // made once, shared afterwards
}

// A camera's card is made once into its folder and read back from there by
// any later process; a damaged or foreign file there is made again.
TEST(TestCard, StoredCardIsMadeOnceAndReadBackFromTheCameraFolder) {
  // mkdtemp writes the final name over the X letters, so this has to be a writable array and not a
  // pointer to a literal.
  char folderTemplate[] = "/tmp/testcard_XXXXXX";
  ASSERT_NE(mkdtemp(folderTemplate), nullptr);
  const std::string folder = folderTemplate;
  const std::string path = folder + "/card-320x240.jpg";
  // A missing file reads as an empty vector, so the comparison with the card fails cleanly when
  // nothing was stored.
  auto read = [&] {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  auto write = [&](const std::vector<uint8_t>& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the next card is asked for.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
  };
  const auto made = StoredTestCardMjpeg(folder, 320, 240);
  EXPECT_EQ(*made, *TestCardMjpeg(320, 240));
  EXPECT_EQ(read(), *made);

  // What the folder holds is what the camera sends.
  std::vector<uint8_t> other = *TestCardMjpeg(320, 240);
  // The segment goes in right after the two-byte start marker. Its length field, 4, counts itself
  // and the two letters. The picture stays the same and valid while the bytes differ, so getting
  // them back proves that the file was used and no new card was made.
  other.insert(other.begin() + 2, {0xFF, 0xFE, 0x00, 0x04, 'h', 'i'});  // a comment segment
  write(other);
  EXPECT_EQ(*StoredTestCardMjpeg(folder, 320, 240), other);

  // Three kinds of damage: an empty file, bytes that are no JPEG, and a card cut in half. The last
  // begins correctly, so looking at the start alone would not catch it.
  for (const std::vector<uint8_t>& bad :
       {std::vector<uint8_t>{}, std::vector<uint8_t>(5000, 0x5A),
        std::vector<uint8_t>(made->begin(), made->begin() + made->size() / 2)}) {
    write(bad);
    EXPECT_EQ(*StoredTestCardMjpeg(folder, 320, 240), *made);
    // The file itself must be repaired too, not just the returned card, or each later process
    // would meet the damage again.
    EXPECT_EQ(read(), *made);
  }
  std::filesystem::remove_all(folder);
}

TEST(FrameConverter, DamagedOrShortFramesAreRefused) {
  auto jpeg = TestCardMjpeg(640, 480);
  std::vector<uint8_t> garbage(5000, 0x5A);
  std::vector<uint8_t> header(jpeg->begin(), jpeg->begin() + 200);
  std::vector<uint8_t> cut(jpeg->begin(), jpeg->begin() + jpeg->size() / 2);
  // YUYV takes two bytes a pixel, so a whole 640 x 480 frame is 614400 bytes; the short case below
  // offers one less.
  std::vector<uint8_t> yuyv(640 * 480 * 2, 128);
  // The same frame declaring 5656 x 7963 in its header: within the largest
  // side, but far beyond any camera picture.
  std::vector<uint8_t> oversized = *jpeg;
  // Finds the baseline frame header, marker FF C0. After the marker come two length bytes and one
  // precision byte, so the height starts at i + 5 and the width at i + 7, high byte first: 0x1F1B
  // is 7963 and 0x1618 is 5656. The loop bound keeps all four written bytes inside the vector.
  for (size_t i = 0; i + 8 < oversized.size(); ++i) {
    if (oversized[i] == 0xFF && oversized[i + 1] == 0xC0) {
      const uint8_t size[] = {0x1F, 0x1B, 0x16, 0x18};  // height, width
      std::copy(std::begin(size), std::end(size), oversized.begin() + i + 5);
      break;
    }
  }
  struct Case {
    const char* name;
    const std::vector<uint8_t>* bytes;
    // Kept apart from the vector's size, so the short and empty cases can offer less than the
    // buffer really holds.
    size_t length;
    StreamFormat format;
    bool converted;
  } cases[] = {
      {"whole JPEG", jpeg.get(), jpeg->size(), {MEDIASUBTYPE_MJPG, 640, 480, 30}, true},
      {"not a JPEG", &garbage, garbage.size(), {MEDIASUBTYPE_MJPG, 640, 480, 30}, false},
      {"header only", &header, header.size(), {MEDIASUBTYPE_MJPG, 640, 480, 30}, false},
      {"cut off in the scan", &cut, cut.size(), {MEDIASUBTYPE_MJPG, 640, 480, 30}, false},
      {"picture beyond any camera", &oversized, oversized.size(), {MEDIASUBTYPE_MJPG, 640, 480, 30}, false},
      {"whole YUYV", &yuyv, yuyv.size(), {MEDIASUBTYPE_YUY2, 640, 480, 30}, true},
      {"short YUYV", &yuyv, yuyv.size() - 1, {MEDIASUBTYPE_YUY2, 640, 480, 30}, false},
      {"odd YUYV width", &yuyv, yuyv.size(), {MEDIASUBTYPE_YUY2, 639, 480, 30}, false},
      {"unknown subtype", &yuyv, yuyv.size(), {MEDIASUBTYPE_RGB24, 640, 480, 30}, false},
      {"empty", &yuyv, 0, {MEDIASUBTYPE_YUY2, 640, 480, 30}, false},
  };
  FrameConverter converter;  // one converter for all: a failure must not spoil the next frame
  FrameConverter stepwise;   // the same frames in two steps into memory of the test's
  for (const auto& c : cases) {
    const uint8_t* out = nullptr;
    size_t outLength = 0;
    EXPECT_EQ(converter.Convert(c.bytes->data(), c.length, c.format, out, outLength), c.converted) << c.name;
    if (c.converted) {
      EXPECT_EQ(outLength, 640u * 480u * 3u) << c.name;
    }
    size_t needed = 0;
    std::vector<uint8_t> mine;
    bool converted = stepwise.Begin(c.bytes->data(), c.length, c.format, needed);
    // A frame counts as converted only if both steps succeed: damage may show in Begin or not
    // before Finish, and the test accepts either. The memory is sized from what Begin reported.
    if (converted) {
      mine.assign(needed, 0);
      converted = stepwise.Finish(mine.data());
    }
    EXPECT_EQ(converted, c.converted) << c.name << " in two steps";
    if (c.converted && converted) {
      ASSERT_EQ(needed, outLength) << c.name;
      // Both ways must give the same picture byte for byte. The sizes are compared first because
      // std::equal takes the length from mine alone.
      EXPECT_TRUE(std::equal(mine.begin(), mine.end(), out)) << c.name << ": another picture";
    }
  }
  // The oversized header is refused before memory is set aside for it.
  size_t needed = 0;
  // At three bytes a pixel the declared picture would need about 135 million bytes. The size must
  // stay 0, so a caller cannot reserve memory from a refused header.
  EXPECT_FALSE(stepwise.Begin(oversized.data(), oversized.size(), {MEDIASUBTYPE_MJPG, 640, 480, 30},
                              needed));
  EXPECT_EQ(needed, 0u);
}

TEST(FrameConverter, AnAbandonedFrameLeavesTheNextWhole) {
  auto jpeg = TestCardMjpeg(640, 480);
  auto small = TestCardMjpeg(320, 240);
  const StreamFormat format{MEDIASUBTYPE_MJPG, 640, 480, 30};
  // The reference converter handles a single frame, so its output shows what the other must give
  // after its interrupted ones.
  FrameConverter reference, converter;
  const uint8_t* expected = nullptr;
  size_t expectedLength = 0;
  ASSERT_TRUE(reference.Convert(jpeg->data(), jpeg->size(), format, expected, expectedLength));

  size_t needed = 0;
  // Begun and dropped (no memory for it), then begun again over a begun frame.
  ASSERT_TRUE(converter.Begin(small->data(), small->size(), format, needed));
  EXPECT_EQ(needed, 320u * 240u * 3u);  // the picture's own size
  converter.Abandon();
  ASSERT_TRUE(converter.Begin(small->data(), small->size(), format, needed));
  // Starting a new frame replaces the unfinished small one; Finish must then write the 640 x 480
  // picture, with nothing left over from the first.
  ASSERT_TRUE(converter.Begin(jpeg->data(), jpeg->size(), format, needed));
  ASSERT_EQ(needed, expectedLength);
  std::vector<uint8_t> out(needed);
  ASSERT_TRUE(converter.Finish(out.data()));
  EXPECT_TRUE(std::equal(out.begin(), out.end(), expected));
  // Nothing begun: nothing to finish.
  EXPECT_FALSE(converter.Finish(out.data()));
  // Abandoning with no frame begun must be harmless, since a caller may clean up without knowing
  // how far it got.
  converter.Abandon();
}
