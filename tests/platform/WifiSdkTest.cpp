// The Wi-Fi camera SDK against the simulator and against replies no camera
// should send.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/wifisdk/MultipartReader.h"
#include "platform/wifisdk/WifiSdk.h"
#include "support/CannedServer.h"
#include "support/FfmpegJpeg.h"
#include "support/TempDir.h"
#include "support/TestJpeg.h"
#include "support/WifiCamSim.h"

namespace {

// Builds the outline of a JPEG: start marker, filler, end marker. It cannot be decoded, but it is
// enough for code that looks only at the two ends. The size must be at least 4, or the markers
// would overlap.
std::string Jpeg(std::size_t size) {
  std::string j(size, 'x');
  j[0] = '\xFF';
  j[1] = '\xD8';
  j[size - 2] = '\xFF';
  j[size - 1] = '\xD9';
  return j;
}

// Adds no Content-Length of its own; the caller writes it in the headers, so a case can announce a
// length that does not match the body.
std::string Part(const std::string& headers, const std::string& body) {
  return "--b\r\n" + headers + "\r\n\r\n" + body + "\r\n";
}

struct Fed {
  bool ok;
  // The size of each delivered frame, in order of arrival.
  std::vector<std::size_t> frames;
};

// Feeds a stream to a fresh reader in pieces of the given size and stops at the first refusal.
// Frames delivered before that stay in the result.
Fed FeedAll(const std::string& stream, std::size_t chunk) {
  platform::MultipartReader r;
  r.Start("b", WifiFrameBufferBytes);
  Fed out{true, {}};
  for (std::size_t i = 0; i < stream.size() && out.ok; i += chunk) {
    const std::size_t n = std::min(chunk, stream.size() - i);
    // A copy of exactly n bytes: a read past them shows under the sanitizers.
    std::vector<std::uint8_t> piece(stream.begin() + i, stream.begin() + i + n);
    out.ok = r.Feed(piece.data(), piece.size(),
                    [&](std::vector<std::uint8_t>& f) { out.frames.push_back(f.size()); });
  }
  return out;
}

TEST(MultipartReaderTest, TakesWholeJpegPartsAndRefusesTheRest) {
  const std::string good = Part("Content-Type: image/jpeg\r\nContent-Length: 20", Jpeg(20));
  // The wrong lengths fail in different ways: 15 ends inside the body, 30 runs on into the next
  // part, 2O ends in a letter, and the 20-digit number does not fit in 64 bits. A stream that just
  // ends inside a part is no error; the unfinished part is simply not delivered, so that case
  // expects one frame.
  struct Case {
    const char* name;
    std::string stream;
    bool ok;
    std::size_t frames;
  } cases[] = {
      {"two parts", good + good, true, 2},
      {"preamble and blank lines", "\r\n" + good + "\r\n" + good, true, 2},
      {"missing length", Part("Content-Type: image/jpeg", Jpeg(20)), false, 0},
      {"length too short", Part("Content-Type: image/jpeg\r\nContent-Length: 15", Jpeg(20)), false, 0},
      {"length too long", good.substr(0, 5) + "Content-Type: image/jpeg\r\nContent-Length: 30\r\n\r\n" +
                              Jpeg(20) + "\r\n" + good, false, 0},
      {"length not a number", Part("Content-Type: image/jpeg\r\nContent-Length: 2O", Jpeg(20)), false, 0},
      {"huge length", Part("Content-Type: image/jpeg\r\nContent-Length: 99999999999999999999", Jpeg(20)), false, 0},
      {"over the frame limit", Part("Content-Type: image/jpeg\r\nContent-Length: 6144001", Jpeg(20)), false, 0},
      {"no jpeg start", Part("Content-Type: image/jpeg\r\nContent-Length: 20", "xx" + Jpeg(20).substr(2)), false, 0},
      {"no jpeg end", Part("Content-Type: image/jpeg\r\nContent-Length: 20", Jpeg(20).substr(0, 18) + "xx"), false, 0},
      {"not a jpeg part", Part("Content-Type: text/plain\r\nContent-Length: 20", Jpeg(20)), false, 0},
      {"cut mid-part", good + good.substr(0, good.size() - 9), true, 1},
      {"no boundary at all", std::string(5000, 'z'), false, 0},
  };
  for (const auto& c : cases) {
    // The result must not depend on how the bytes are split. Pieces of 1 cut through every marker,
    // header and boundary, 7 cuts at shifting places, and 100000 takes each stream in one call.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{100000}}) {
      const Fed f = FeedAll(c.stream, chunk);
      EXPECT_EQ(f.ok, c.ok) << c.name << " chunk " << chunk;
      EXPECT_EQ(f.frames.size(), c.frames) << c.name << " chunk " << chunk;
    }
  }
}

class WifiSdkTest : public ::testing::Test {
 protected:
  // Tests call this again for each new server, so the SDK has to take the address anew and not
  // keep the first one.
  void Point(const std::string& address) { setenv("ORBIVUE_WIFICAM_ADDR", address.c_str(), 1); }
  void TearDown() override { unsetenv("ORBIVUE_WIFICAM_ADDR"); }
};

std::string Http(const std::string& status, const std::string& body,
                 const std::string& type = "text/plain") {
  return "HTTP/1.1 " + status + "\r\nContent-Type: " + type + "\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

TEST_F(WifiSdkTest, BadRepliesAreNoAnswer) {
  std::string shortBlock(4, '\0');
  shortBlock[0] = 3;  // three entries announced, none sent
  // Twelve bytes are room for one entry, while the three announced would need 36 after the
  // four-byte head. Trusting the count would mean reading past the end of the reply.
  shortBlock += std::string(12, '\x01');
  struct Case {
    const char* name;
    std::string reply;
  } cases[] = {
      {"status 500", Http("500 Internal Server Error", "4")},
      {"key no number", Http("200 OK", "four")},
      {"block shorter than its count", Http("200 OK", shortBlock)},
      {"garbage", "\x01\x02 not http at all\r\n\r\n"},
  };
  for (const auto& c : cases) {
    CannedServer server(c.reply);
    ASSERT_TRUE(server.ok());
    Point(server.address());
    // Zero stands both for no key pressed and for no usable answer, so a bad reply can never look
    // like a key press.
    EXPECT_EQ(ML_SendGetKeyStatus("unused"), 0) << c.name;
    if (std::string(c.name) != "key no number") {
      EXPECT_EQ(ML_SendGetResolution("unused"), nullptr) << c.name;
    }
    // Only a 200 answers a request.
    EXPECT_EQ(ML_SendSetAutoFocus("unused", 1), c.reply.rfind("HTTP/1.1 200", 0) == 0 ? 1 : 0)
        << c.name;
  }
}

TEST_F(WifiSdkTest, HostileStreamsStartNoSession) {
  const std::string type = "multipart/x-mixed-replace; boundary=b";
  struct Case {
    const char* name;
    std::string reply;
  } cases[] = {
      {"status 500", Http("500 Internal Server Error", "x", type)},
      {"not multipart", Http("200 OK", Jpeg(100), "image/jpeg")},
      {"huge part", "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\n\r\n" +
                        Part("Content-Type: image/jpeg\r\nContent-Length: 7000000", Jpeg(5000))},
      {"cut mid-part", "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\n\r\n" +
                           Part("Content-Type: image/jpeg\r\nContent-Length: 50000", Jpeg(5000))},
  };
  for (const auto& c : cases) {
    CannedServer server(c.reply);
    Point(server.address());
    // Good headers are not enough for a session: the huge and the cut part both follow a 200 with
    // the right type, yet no whole frame ever comes, and the start has to report 0.
    EXPECT_EQ(ML_StartPreview("unused"), 0) << c.name;
  }
  Point("127.0.0.1:1");  // nobody listens
  EXPECT_EQ(ML_StartPreview("unused"), 0);
  // An unknown session number gives 0 even with no buffer and no info to fill.
  EXPECT_EQ(ML_GetVideoFrame(12345, nullptr, 0, nullptr), 0);
  EXPECT_EQ(ML_IsDeviceConnected(12345), 0);
}

TEST_F(WifiSdkTest, SessionWithTheSimulator) {
  WifiCamSim sim({"--sizes", "640x480,320x240", "--fps", "0"});
  ASSERT_GT(sim.port(), 0);
  Point(sim.address());
  const std::uint8_t* block = ML_SendGetResolution("unused");
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block[0], 2);
  // The first byte holds the number of sizes, and entries of 12 bytes follow from byte 4, so the
  // second width is at byte 16. Numbers have the low byte first: 640 arrives as 0x80, 0x02, and
  // 128 + 2 * 256 gives 640.
  EXPECT_EQ(block[4] | block[5] << 8, 640);
  EXPECT_EQ(block[16] | block[17] << 8, 320);
  EXPECT_GT(ML_SendSetResolution("unused", 320, 240), 0);
  // The simulator offers no width of 333, so the request is turned down with 0.
  EXPECT_EQ(ML_SendSetResolution("unused", 333, 240), 0);
  EXPECT_NE(ML_SendSetAutoFocus("unused", 1), 0);

  const int session = ML_StartPreview("unused");
  ASSERT_NE(session, 0);
  EXPECT_NE(ML_IsDeviceConnected(session), 0);
  std::vector<std::uint8_t> buffer(WifiFrameBufferBytes);
  std::uint8_t info[8];
  int length = 0;
  // Zero means that no new frame is ready yet, so the loop asks again until one has come.
  while ((length = ML_GetVideoFrame(session, buffer.data(), WifiFrameBufferBytes, info)) == 0) {
  }
  EXPECT_EQ(buffer[0], 0xFF);
  EXPECT_EQ(buffer[1], 0xD8);
  EXPECT_EQ(buffer[length - 1], 0xD9);
  // A frame handed out is not handed out again, and one too big for the
  // buffer is not copied.
  EXPECT_EQ(ML_GetVideoFrame(session, buffer.data(), 100, info), 0);

  EXPECT_EQ(ML_SendGetKeyStatus("unused"), 0);
  ASSERT_TRUE(sim.Press(4));
  EXPECT_EQ(ML_SendGetKeyStatus("unused"), 4);
  EXPECT_EQ(ML_SendGetKeyStatus("unused"), 0);  // a press is reported once
  EXPECT_NE(ML_StopPreview(session), 0);
  // Stopping ends the session number as well; it then counts as not connected, like one that was
  // never given out.
  EXPECT_EQ(ML_IsDeviceConnected(session), 0);
}

// A camera whose frames another encoder wrote: the simulator sends the
// file's bytes as every frame, whatever size is set, and offers its size.
TEST_F(WifiSdkTest, SimulatorSendsAGivenJpegFileByteForByte) {
  const auto jpeg = EncodeFfmpegJpeg(ColourBlocksRgb(320, 240), 320, 240, FfmpegSampling::k422);
  ASSERT_FALSE(jpeg.empty());
  TempDir dir;
  std::ofstream(dir.file("frame.jpg"), std::ios::binary)
      .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
  WifiCamSim sim({"--frame", dir.file("frame.jpg"), "--fps", "0"});
  ASSERT_GT(sim.port(), 0);
  Point(sim.address());
  const std::uint8_t* block = ML_SendGetResolution("unused");
  ASSERT_NE(block, nullptr);
  // The one size offered is the file's own, with the height four bytes after the width.
  EXPECT_EQ(block[0], 1);
  EXPECT_EQ(block[4] | block[5] << 8, 320);
  EXPECT_EQ(block[8] | block[9] << 8, 240);

  const int session = ML_StartPreview("unused");
  ASSERT_NE(session, 0);
  std::vector<std::uint8_t> buffer(WifiFrameBufferBytes);
  std::uint8_t info[8];
  // Two rounds show that the file is sent again for later frames and not just for the first.
  for (int frame = 0; frame < 2; ++frame) {
    int length = 0;
    while ((length = ML_GetVideoFrame(session, buffer.data(), WifiFrameBufferBytes, info)) == 0) {
    }
    // The length is checked before the bytes: the buffer is larger than the frame, so the
    // comparison alone would not notice extra bytes at the end.
    ASSERT_EQ(static_cast<std::size_t>(length), jpeg.size());
    EXPECT_TRUE(std::equal(jpeg.begin(), jpeg.end(), buffer.begin()));
  }
  EXPECT_NE(ML_StopPreview(session), 0);

  // A file that is no JPEG is refused at the start.
  std::ofstream(dir.file("text.jpg")) << "no picture";
  // Port 0 means that the simulator did not come up, the opposite of the check on sim.port()
  // above.
  EXPECT_EQ(WifiCamSim({"--frame", dir.file("text.jpg")}).port(), 0);
}

}  // namespace
