/*
 * Talks HTTP to the camera through libcurl in two ways: small requests run on the caller's thread
 * in Request, while each stream has a worker thread of its own. The worker feeds what curl
 * delivers to a MultipartReader and leaves the newest whole frame in its Session, from where
 * ML_GetVideoFrame copies it. The sessions map, under sessionsLock, turns handles into sessions,
 * and each Session has a lock for its frame. A handle comes from ML_StartPreview and ends with
 * ML_StopPreview, which joins the worker.
 */
#include "platform/wifisdk/WifiSdk.h"

#include <curl/curl.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/wifisdk/MultipartReader.h"
#include "platform/wifisdk/WifiReplies.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr long kConnectTimeoutMs = 1000;
constexpr long kRequestTimeoutMs = 2000;
// A session that delivers no part for this long is no longer connected.
constexpr auto kPartInterval = std::chrono::milliseconds(2000);
// Replies of the small requests are short; a longer one is no reply.
constexpr std::size_t kMaxReplyBytes = 4 + 255 * 12;

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

CurlHandle NewHandle(const std::string& url) {
  // Handles are made on several threads, so curl's global set-up must run exactly once before the
  // first of them.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  CurlHandle h(curl_easy_init());
  if (!h) return h;
  curl_easy_setopt(h.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(h.get(), CURLOPT_PROTOCOLS_STR, "http");
  // Keeps curl from using signals for its time-outs, which does not go together with several
  // threads.
  curl_easy_setopt(h.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h.get(), CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  curl_easy_setopt(h.get(), CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h.get(), CURLOPT_PROXY, "");
  return h;
}

// The camera's base address: the override of the environment, else the one given.
std::string BaseUrl(const char* address) {
  // A variable that is set but empty does not override the address.
  const char* over = std::getenv("ORBIVUE_WIFICAM_ADDR");
  std::string host = over && *over ? over : (address ? address : "");
  return "http://" + host;
}

struct Reply {
  std::string body;
  bool overflow = false;
};

// curl aborts the transfer when a write callback takes fewer bytes than it was given, so returning
// 0 ends an oversized reply early.
std::size_t CollectReply(char* data, std::size_t size, std::size_t n, void* user) {
  auto* r = static_cast<Reply*>(user);
  if (r->body.size() + size * n > kMaxReplyBytes) {
    r->overflow = true;
    return 0;
  }
  r->body.append(data, size * n);
  return size * n;
}

// One small request; true with the body when the camera answered 200.
bool Request(const char* address, const char* path, const char* postBody, std::string& body) {
  CurlHandle h = NewHandle(BaseUrl(address) + path);
  if (!h) return false;
  Reply reply;
  curl_easy_setopt(h.get(), CURLOPT_TIMEOUT_MS, kRequestTimeoutMs);
  curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, CollectReply);
  curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, &reply);
  // curl keeps pointers to this list and to postBody, not copies, so both must live until
  // curl_easy_perform returns.
  std::unique_ptr<curl_slist, SlistDeleter> headers;
  if (postBody) {
    headers.reset(curl_slist_append(nullptr, "Content-Type: text/plain"));
    curl_easy_setopt(h.get(), CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h.get(), CURLOPT_POSTFIELDS, postBody);
  }
  if (curl_easy_perform(h.get()) != CURLE_OK || reply.overflow) return false;
  // curl counts a 404 as a completed transfer too, so the status needs its own check.
  long status = 0;
  curl_easy_getinfo(h.get(), CURLINFO_RESPONSE_CODE, &status);
  if (status != 200) return false;
  body = std::move(reply.body);
  return true;
}

// --- sessions -----------------------------------------------------------------

struct Session {
  std::thread worker;
  std::atomic<bool> stop{false};
  std::atomic<bool> ended{false};
  std::mutex lock;  // guards everything below
  std::condition_variable changed;
  std::vector<std::uint8_t> newest;
  // newestSeq counts the frames received and handedSeq holds the number of the last one handed
  // out; when they are equal there is nothing new.
  std::uint64_t newestSeq = 0;
  std::uint64_t handedSeq = 0;
  Clock::time_point lastPart;
  bool streamOk = false;  // status 200 with a multipart type
  std::string boundary;
  // Used on the worker's thread alone, so frames are put together without holding the lock.
  platform::MultipartReader reader;
  Clock::time_point lastActivity = Clock::now();

  // A session still open when the program ends (nothing stops the camera's
  // session at close) ends its stream here; the worker sees stop at once.
  ~Session() {
    stop.store(true);
    if (worker.joinable()) worker.join();
  }
};

std::mutex sessionsLock;
std::map<int, std::shared_ptr<Session>> sessions;
int nextSession = 1;

std::shared_ptr<Session> Find(int id) {
  std::lock_guard lock(sessionsLock);
  auto it = sessions.find(id);
  return it == sessions.end() ? nullptr : it->second;
}

// curl calls this for every header line. StreamBoundary gives an empty string for the others, and
// those leave the boundary as it is.
std::size_t StreamHeader(char* data, std::size_t size, std::size_t n, void* user) {
  auto* s = static_cast<Session*>(user);
  std::string boundary = platform::StreamBoundary(std::string(data, size * n));
  if (!boundary.empty()) s->boundary = std::move(boundary);
  return size * n;
}

// Runs on the worker inside curl_easy_perform; returning 0 ends the transfer, whether for a stop,
// a missing boundary or a malformed stream.
std::size_t StreamData(char* data, std::size_t size, std::size_t n, void* user) {
  auto* s = static_cast<Session*>(user);
  if (s->stop.load()) return 0;
  if (!s->streamOk) {
    // The headers, and so the boundary, are known before the first body byte.
    if (s->boundary.empty()) return 0;
    s->reader.Start(s->boundary, WifiFrameBufferBytes);
    s->streamOk = true;
  }
  s->lastActivity = Clock::now();
  const bool ok = s->reader.Feed(reinterpret_cast<const std::uint8_t*>(data), size * n,
                                 [s](std::vector<std::uint8_t>& frame) {
                                   std::lock_guard lock(s->lock);
                                   // The swap passes the frame on without a copy and gives the
                                   // previous buffer back to the reader, which empties and reuses
                                   // it.
                                   s->newest.swap(frame);
                                   ++s->newestSeq;
                                   s->lastPart = Clock::now();
                                   s->changed.notify_all();
                                 });
  return ok ? size * n : 0;
}

// curl calls this while no data arrives as well, so a stop or a silent camera is noticed without a
// body byte. A nonzero result aborts the transfer.
int StreamProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* s = static_cast<Session*>(user);
  if (s->stop.load()) return 1;
  // A camera that stops sending without closing ends the session.
  return Clock::now() - s->lastActivity > kPartInterval ? 1 : 0;
}

void RunSession(Session* s, std::string url) {
  CurlHandle h = NewHandle(url);
  if (h) {
    curl_easy_setopt(h.get(), CURLOPT_HEADERFUNCTION, StreamHeader);
    curl_easy_setopt(h.get(), CURLOPT_HEADERDATA, s);
    curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, StreamData);
    curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, s);
    curl_easy_setopt(h.get(), CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h.get(), CURLOPT_XFERINFOFUNCTION, StreamProgress);
    curl_easy_setopt(h.get(), CURLOPT_XFERINFODATA, s);
    // An error status (400 and up) fails the transfer, so its body is not taken for a stream.
    curl_easy_setopt(h.get(), CURLOPT_FAILONERROR, 1L);
    curl_easy_perform(h.get());
  }
  // Setting ended under the lock keeps ML_StartPreview from missing the wake-up between its test
  // and its wait.
  std::lock_guard lock(s->lock);
  s->ended.store(true);
  s->changed.notify_all();
}

void EndSession(const std::shared_ptr<Session>& s) {
  s->stop.store(true);
  if (s->worker.joinable()) s->worker.join();
}

}  // namespace

int ML_StartPreview(const char* address) {
  auto s = std::make_shared<Session>();
  s->lastActivity = Clock::now();
  s->worker = std::thread(RunSession, s.get(), BaseUrl(address) + "/stream");
  bool first = false;
  {
    std::unique_lock lock(s->lock);
    // Waits up to 1000 + 2000 = 3000 ms, less when the worker ends early. The second test tells a
    // first frame from a worker that ended without one.
    first = s->changed.wait_for(lock, std::chrono::milliseconds(kConnectTimeoutMs + kRequestTimeoutMs),
                                [&] { return s->newestSeq > 0 || s->ended.load(); }) &&
            s->newestSeq > 0;
  }
  if (!first) {
    // The worker holds a plain pointer to the session, so it must be joined before the last owner
    // lets go.
    EndSession(s);
    return 0;
  }
  std::lock_guard lock(sessionsLock);
  const int id = nextSession++;
  if (nextSession <= 0) nextSession = 1;
  sessions[id] = s;
  return id;
}

int ML_StopPreview(int session) {
  std::shared_ptr<Session> s;
  {
    // The entry leaves the map under the lock, so of two callers with one handle only one goes on
    // to join. The join comes after the lock is released, or calls for other sessions would wait
    // for it too.
    std::lock_guard lock(sessionsLock);
    auto it = sessions.find(session);
    if (it == sessions.end()) return 0;
    s = it->second;
    sessions.erase(it);
  }
  EndSession(s);
  return 1;
}

int ML_IsDeviceConnected(int session) {
  auto s = Find(session);
  if (!s || s->ended.load()) return 0;
  std::lock_guard lock(s->lock);
  return Clock::now() - s->lastPart < kPartInterval ? 1 : 0;
}

int ML_GetVideoFrame(int session, std::uint8_t* buffer, int bufferSize, std::uint8_t* info) {
  if (info) std::memset(info, 0, 8);
  auto s = Find(session);
  if (!s || !buffer || bufferSize <= 0) return 0;
  std::lock_guard lock(s->lock);
  if (s->newestSeq == s->handedSeq) return 0;
  // The frame counts as handed out before its size is checked: one too large for the buffer is
  // dropped, and calls give 0 until a newer one arrives. If the numbers are 7 and 4, frame 7 is
  // copied and 5 and 6 are skipped.
  s->handedSeq = s->newestSeq;
  if (s->newest.size() > static_cast<std::size_t>(bufferSize)) return 0;
  std::memcpy(buffer, s->newest.data(), s->newest.size());
  return static_cast<int>(s->newest.size());
}

int ML_SendGetKeyStatus(const char* address) {
  std::string body;
  // A failed request gives the same 0 as a camera with no key pressed.
  if (!Request(address, "/key", nullptr, body)) return 0;
  return platform::KeyReplyState(std::move(body));
}

const std::uint8_t* ML_SendGetResolution(const char* address) {
  // One block per thread, so callers on different threads do not overwrite each other's reply. A
  // failed call leaves it untouched.
  thread_local std::vector<std::uint8_t> block;
  std::string body;
  if (!Request(address, "/resolution", nullptr, body)) return nullptr;
  if (!platform::IsResolutionReply(body)) return nullptr;
  block.assign(body.begin(), body.end());
  return block.data();
}

int ML_SendSetResolution(const char* address, int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  const std::string body = std::to_string(width) + "x" + std::to_string(height);
  std::string reply;
  return Request(address, "/resolution", body.c_str(), reply) ? 1 : 0;
}

int ML_SendSetAutoFocus(const char* address, int start) {
  std::string reply;
  return Request(address, "/autofocus", start ? "1" : "0", reply) ? 1 : 0;
}
