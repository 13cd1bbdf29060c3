// wificamsim: a Wi-Fi document camera on loopback, speaking the protocol of
// WifiSdk.h.
//
//   wificamsim [--listen 127.0.0.1:PORT] [--picture FILE | --frame JPEG] [--sizes WxH,...]
//              [--fps N] [--replies yes|no]
//
// Prints "listening 127.0.0.1:PORT" once it accepts (port 0 = any free
// port). Frames are 4:2:2 JPEGs of the picture (or its own test card) at the
// size last set, encoded once per size, each with its frame number in a
// comment segment. --frame sends the given JPEG file instead, byte for byte
// as every frame whatever size is set (a camera whose frames another encoder
// wrote); without --sizes the camera then offers the file's own size only.
// --fps 0 sends as fast as the reader takes them.
// POST /sim/key with a decimal body presses a camera key. --replies no makes
// a camera that streams but never answers its small requests (key,
// resolution, auto focus): it reads them and holds the connection open.
#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/jpeg/JpegEncode.h"
#include "platform/wifisdk/WifiSdk.h"

namespace {

constexpr char kBoundary[] = "wificamframe";
constexpr std::size_t kMaxRequestBytes = 8192;
constexpr int kJpegQuality = 85;

struct Size {
  int w, h;
};

// The sizes on offer. The first is the one in force at the start, and POST /resolution accepts no
// others.
std::vector<Size> sizes = {{3264, 2448}, {2592, 1944}, {2048, 1536}, {1920, 1080}, {1600, 1200}};
std::string picturePath;
// --frame: the file's bytes, sent as every frame; null otherwise.
std::shared_ptr<const std::vector<std::uint8_t>> servedFrame;
// 0 turns the pacing in Stream off.
int fps = 15;
bool replies = true;
std::mutex stateLock;  // guards current, cache
Size current{0, 0};
std::map<std::pair<int, int>, std::shared_ptr<const std::vector<std::uint8_t>>> cache;
// The last key pressed and not yet asked for; a new press replaces it.
std::atomic<int> pendingKey{0};
// Shared by all streams, so two readers at once each see gaps in the numbers.
std::atomic<std::uint64_t> frameNumber{0};

int Usage() {
  std::fprintf(stderr,
               "usage: wificamsim [--listen 127.0.0.1:PORT] [--picture FILE | --frame JPEG] "
               "[--sizes WxH,...] [--fps N] [--replies yes|no]\n"
               "  --frame JPEG  send this JPEG file byte for byte as every frame; without\n"
               "                --sizes the camera offers the file's own size only\n");
  return 2;
}

// Accepts exactly WxH with both sides from 1 to 8192. The fourth conversion is there to catch
// trailing text: "1920x1080" fills three fields and passes, "1920x1080p" fills four and is
// refused. The result is written only on success.
bool ParseSize(const std::string& s, Size& out) {
  int w = 0, h = 0;
  char x = 0, extra = 0;
  if (std::sscanf(s.c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 || x != 'x' || w <= 0 ||
      h <= 0 || w > 8192 || h > 8192)
    return false;
  out = {w, h};
  return true;
}

QImage TestCard(int w, int h) {
  QImage img(w, h, QImage::Format_RGB888);
  QPainter p(&img);
  QLinearGradient g(0, 0, w, h);
  g.setColorAt(0, QColor(20, 60, 120));
  g.setColorAt(1, QColor(40, 150, 110));
  p.fillRect(img.rect(), g);
  // Line widths grow with the picture, so the card looks alike at every size: at 3264 wide this
  // pen is 8 pixels, and it never falls below 1.
  p.setPen(QPen(QColor(255, 255, 255, 90), std::max(1, w / 400)));
  for (int x = 0; x < w; x += w / 16) p.drawLine(x, 0, x, h);
  for (int y = 0; y < h; y += h / 9) p.drawLine(0, y, w, y);
  // Three arcs of a Wi-Fi sign above the name.
  p.setPen(QPen(Qt::white, std::max(2, w / 60), Qt::SolidLine, Qt::RoundCap));
  const int cx = w / 2, cy = h / 2;
  for (int i = 1; i <= 3; ++i) {
    const int r = i * h / 12;
    // Qt counts angles in sixteenths of a degree, so each arc starts at 45 degrees and spans 90,
    // centred on straight up. At a height of 1200 the radii are 100, 200 and 300.
    p.drawArc(QRect(cx - r, cy - r, 2 * r, 2 * r), 45 * 16, 90 * 16);
  }
  p.setBrush(Qt::white);
  p.drawEllipse(QPoint(cx, cy), w / 80, w / 80);
  QFont f;
  f.setPixelSize(h / 6);
  f.setBold(true);
  p.setFont(f);
  p.drawText(QRect(0, cy + h / 20, w, h / 4), Qt::AlignHCenter | Qt::AlignTop, "Wi-Fi");
  f.setPixelSize(h / 20);
  p.setFont(f);
  p.drawText(QRect(0, h - h / 8, w, h / 10), Qt::AlignCenter,
             QString("%1 x %2").arg(w).arg(h));
  return img;
}

// Gives the JPEG for one size, encoding it on the first request and sharing the cached bytes
// afterwards. The lock is held while encoding, so two streams cannot encode the same size twice;
// reading or setting the current size waits for that long as well.
std::shared_ptr<const std::vector<std::uint8_t>> Encoded(Size s) {
  std::lock_guard lock(stateLock);
  auto it = cache.find({s.w, s.h});
  if (it != cache.end()) return it->second;
  QImage img;
  if (!picturePath.empty()) {
    QImage pic(QString::fromStdString(picturePath));
    if (!pic.isNull())
      img = pic.scaled(s.w, s.h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_RGB888);
  }
  // Reached without a picture, and also when the picture file cannot be loaded.
  if (img.isNull()) img = TestCard(s.w, s.h);
  // The row stride is passed on because QImage pads rows to four bytes: 1366 RGB pixels take 4098
  // bytes in a row of 4100.
  auto jpeg = std::make_shared<const std::vector<std::uint8_t>>(
      platform::EncodeJpeg(img.constBits(), s.w, s.h, img.bytesPerLine(), platform::JpegPixels::kRgb,
                           platform::JpegSampling::k422, kJpegQuality));
  cache[{s.w, s.h}] = jpeg;
  return jpeg;
}

bool WriteAll(int fd, const void* data, std::size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a reader that has
    // gone away into an error result; otherwise SIGPIPE would end the whole process.
    const ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
    if (k <= 0) return false;
    p += k;
    n -= static_cast<std::size_t>(k);
  }
  return true;
}

// Each reply announces that the connection closes, which fits Serve: it handles one request and
// its thread then closes the socket.
void Reply(int fd, int status, const std::string& body) {
  const char* text = status == 200 ? "OK" : status == 404 ? "Not Found" : "Bad Request";
  std::string r = "HTTP/1.1 " + std::to_string(status) + " " + text +
                  "\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                  std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  WriteAll(fd, r.data(), r.size());
}

// Sends parts until a write fails, which is how it learns that the reader has left.
void Stream(int fd) {
  const std::string head = std::string("HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace; "
                                       "boundary=") +
                           kBoundary + "\r\nCache-Control: no-cache\r\nConnection: close\r\n\r\n";
  if (!WriteAll(fd, head.data(), head.size())) return;
  auto next = std::chrono::steady_clock::now();
  std::vector<std::uint8_t> frame;
  for (;;) {
    Size s;
    {
      std::lock_guard lock(stateLock);
      s = current;
    }
    // Points at the frame buffer itself, so it sees the contents filled in below.
    const std::vector<std::uint8_t>* sent = servedFrame ? servedFrame.get() : &frame;
    if (!servedFrame) {
      // The size was read afresh for this round, so a change takes effect with the next frame of a
      // running stream.
      auto jpeg = Encoded(s);
      if (jpeg->size() < 4) return;
      // The frame number rides in a comment segment right after the start marker.
      const std::string note = "frame " + std::to_string(++frameNumber);
      // A segment's length includes its own two length bytes: "frame 12" has 8 characters, so 10
      // is written, high byte first, as 00 0A.
      const std::size_t segLen = note.size() + 2;
      frame.assign(jpeg->begin(), jpeg->begin() + 2);
      frame.push_back(0xFF);
      frame.push_back(0xFE);
      frame.push_back(static_cast<std::uint8_t>(segLen >> 8));
      frame.push_back(static_cast<std::uint8_t>(segLen & 0xFF));
      frame.insert(frame.end(), note.begin(), note.end());
      // The cached JPEG stays unchanged; its bytes after the start marker follow the comment in
      // this stream's own copy.
      frame.insert(frame.end(), jpeg->begin() + 2, jpeg->end());
    }
    const std::string partHead = std::string("--") + kBoundary +
                                 "\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                                 std::to_string(sent->size()) + "\r\n\r\n";
    // The closing line end is not part of Content-Length; MultipartReader passes over it while
    // looking for the next boundary.
    if (!WriteAll(fd, partHead.data(), partHead.size()) ||
        !WriteAll(fd, sent->data(), sent->size()) || !WriteAll(fd, "\r\n", 2))
      return;
    if (fps > 0) {
      // The due time moves by a fixed step, 66666 microseconds at 15 frames a second, not from the
      // present moment, so time spent encoding and sending does not slow the rate. After a delay,
      // frames go out without a pause until the schedule is met again.
      next += std::chrono::microseconds(1000000 / fps);
      std::this_thread::sleep_until(next);
    }
  }
}

std::string ResolutionBlock() {
  std::string b(WifiResolutionHeaderBytes, '\0');
  // The count has to fit in the single byte b[0].
  const std::size_t n = std::min<std::size_t>(sizes.size(), 255);
  b[0] = static_cast<char>(n);
  auto put = [&b](int v) {
    // Lowest byte first, whatever the machine's own order: 1920 is 0x780 and goes out as 80 07 00
    // 00.
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((static_cast<unsigned>(v) >> (8 * i)) & 0xFF));
  };
  for (std::size_t i = 0; i < n; ++i) {
    put(sizes[i].w);
    put(sizes[i].h);
    // With pacing off there is no rate to give, so the entry carries 30.
    put(fps > 0 ? fps : 30);
  }
  return b;
}

// Handles one request on a connection; the caller closes the socket. Any early return without a
// reply therefore just drops the connection.
void Serve(int fd) {
  std::string req;
  char buf[1024];
  std::size_t headerEnd = std::string::npos;
  // The header block may arrive in several pieces, and the last piece may already hold the start
  // of the body, which is picked up below.
  while (headerEnd == std::string::npos) {
    const ssize_t k = ::recv(fd, buf, sizeof buf, 0);
    if (k <= 0) return;
    req.append(buf, static_cast<std::size_t>(k));
    if (req.size() > kMaxRequestBytes) return;
    headerEnd = req.find("\r\n\r\n");
  }
  std::istringstream first(req.substr(0, req.find("\r\n")));
  std::string method, path;
  first >> method >> path;
  std::size_t length = 0;
  std::string lower = req.substr(0, headerEnd);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const auto cl = lower.find("\r\ncontent-length:");
  // 17 is the length of the text searched for, line end and colon included; strtoul skips the
  // blank after it. The leading line end makes the name match only at the start of a line.
  if (cl != std::string::npos) length = std::strtoul(lower.c_str() + cl + 17, nullptr, 10);
  // The longest body needed is a size such as 8192x8192, nine characters, so 64 leaves ample room.
  if (length > 64) return Reply(fd, 400, "");
  std::string body = req.substr(headerEnd + 4);
  while (body.size() < length) {
    const ssize_t k = ::recv(fd, buf, sizeof buf, 0);
    if (k <= 0) return;
    body.append(buf, static_cast<std::size_t>(k));
  }
  body = body.substr(0, length);

  // Comes before the test of replies, so a camera told not to answer still streams. The /sim/
  // paths also stay answered, so a key can be pressed in that mode.
  if (method == "GET" && path == "/stream") return Stream(fd);
  if (!replies && path.rfind("/sim/", 0) != 0) {
    // Until the asker gives up and closes.
    while (::recv(fd, buf, sizeof buf, 0) > 0) {
    }
    return;
  }
  // Reads and clears the key in one step, so a press is reported to one asker only.
  if (method == "GET" && path == "/key") return Reply(fd, 200, std::to_string(pendingKey.exchange(0)));
  if (method == "GET" && path == "/resolution") return Reply(fd, 200, ResolutionBlock());
  if (method == "POST" && path == "/resolution") {
    Size s;
    if (!ParseSize(body, s)) return Reply(fd, 400, "");
    for (const Size& k : sizes) {
      if (k.w == s.w && k.h == s.h) {
        // Streams read current from their own threads, so the change needs the lock.
        std::lock_guard lock(stateLock);
        current = s;
        return Reply(fd, 200, "");
      }
    }
    return Reply(fd, 400, "");
  }
  if (method == "POST" && path == "/autofocus")
    return Reply(fd, body == "1" || body == "0" ? 200 : 400, "");
  if (method == "POST" && path == "/sim/key") {
    if (body.empty() || body.size() > 9 || body.find_first_not_of("0123456789") != std::string::npos)
      return Reply(fd, 400, "");
    // At most nine digits were let through, so the number fits an int. Sending 0 takes back a
    // press not yet asked for.
    pendingKey.store(std::atoi(body.c_str()));
    return Reply(fd, 200, "");
  }
  Reply(fd, 404, "");
}

}  // namespace

// Settles the options, the served file and the starting size before the first connection thread
// exists, because those threads read most of these settings without a lock. After that it accepts
// connections until the process is ended.
int main(int argc, char** argv) {
  std::string listen = "127.0.0.1:0";
  std::string framePath;
  bool sizesGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Every option takes a value, so a lone last word is an error.
    if (i + 1 >= argc) return Usage();
    const std::string v = argv[++i];
    if (a == "--listen") {
      listen = v;
    } else if (a == "--picture") {
      picturePath = v;
    } else if (a == "--frame") {
      framePath = v;
    } else if (a == "--sizes") {
      sizesGiven = true;
      sizes.clear();
      std::stringstream ss(v);
      std::string item;
      while (std::getline(ss, item, ',')) {
        Size s;
        if (!ParseSize(item, s)) return Usage();
        sizes.push_back(s);
      }
      if (sizes.empty()) return Usage();
    } else if (a == "--replies") {
      if (v != "yes" && v != "no") return Usage();
      replies = v == "yes";
    } else if (a == "--fps") {
      char* end = nullptr;
      const long n = std::strtol(v.c_str(), &end, 10);
      // A nonzero *end means text was left after the number, as in "15x".
      if (*end || n < 0 || n > 1000) return Usage();
      fps = static_cast<int>(n);
    } else {
      return Usage();
    }
  }
  const auto colon = listen.rfind(':');
  if (colon == std::string::npos || listen.substr(0, colon) != "127.0.0.1") {
    std::fprintf(stderr, "wificamsim: listens on 127.0.0.1 only\n");
    return 2;
  }
  const int port = std::atoi(listen.c_str() + colon + 1);
  if (!framePath.empty() && !picturePath.empty()) return Usage();

  // Must be set before the application object is made; Qt then needs no display. The object itself
  // is needed for drawing text on the test card.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);

  if (!framePath.empty()) {
    std::ifstream in(framePath, std::ios::binary);
    auto bytes = std::make_shared<std::vector<std::uint8_t>>();
    if (in) bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const std::size_t n = bytes->size();
    // The same marker checks as in MultipartReader::Feed, made here because the file goes out
    // unaltered. The length is tested first, so the four bytes exist when they are read.
    if (in.bad() || n < 4 || (*bytes)[0] != 0xFF || (*bytes)[1] != 0xD8 ||
        (*bytes)[n - 2] != 0xFF || (*bytes)[n - 1] != 0xD9) {
      std::fprintf(stderr, "wificamsim: %s is no JPEG file\n", framePath.c_str());
      return 2;
    }
    if (!sizesGiven) {
      const QSize own = QImageReader(QString::fromStdString(framePath)).size();
      if (!own.isValid()) {
        std::fprintf(stderr, "wificamsim: %s tells no picture size\n", framePath.c_str());
        return 2;
      }
      sizes = {{own.width(), own.height()}};
    }
    servedFrame = std::move(bytes);
  }
  // Never empty here: the defaults hold five sizes, an empty --sizes was refused, and a served
  // file gave its own.
  current = sizes.front();

  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
    std::fprintf(stderr, "wificamsim: cannot listen on port %d: %s\n", port, std::strerror(errno));
    return 1;
  }
  // With port 0 the system picks the port at bind, so the real number is asked for before it is
  // printed.
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  if (!servedFrame) Encoded(current);  // the first frame is ready before anyone asks
  std::printf("listening 127.0.0.1:%d\n", ntohs(addr.sin_port));
  // Whoever started the program may wait for this line through a pipe, where it would otherwise
  // stay in the buffer. The socket already listens, so a connection can follow at once.
  std::fflush(stdout);
  for (;;) {
    const int c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) continue;
    // One thread per connection, since a stream may run without end and others must still be
    // served. The thread owns the descriptor and closes it when Serve returns.
    std::thread([c] {
      Serve(c);
      ::close(c);
    }).detach();
  }
}
