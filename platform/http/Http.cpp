#include "platform/http/Http.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdio>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// How often the transfer loop wakes to check the time-outs and the shutdown
// flag when nothing happens on the socket.
constexpr int kPollMs = 20;
constexpr long kMaxRedirects = 10;

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct MultiDeleter {
  void operator()(CURLM* h) const { curl_multi_cleanup(h); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;

// libcurl's global set-up must run once before any handle exists.
void EnsureCurlGlobal() {
  static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
  (void)done;
}

bool Append(SlistPtr& list, const std::string& line) {
  curl_slist* next = curl_slist_append(list.get(), line.c_str());
  if (!next) return false;
  list.release();
  list.reset(next);
  return true;
}

}  // namespace

// The easy handle keeps the cookies; the multi handle keeps the connections
// between requests, so a kept connection is really reused.
struct THttpClient::Handles {
  std::unique_ptr<CURLM, MultiDeleter> multi;
  std::unique_ptr<CURL, EasyDeleter> easy;
  std::string defaultCa;  // libcurl's own CA bundle, for requests without our own
};

// State one transfer's callbacks share; lives on the requesting thread's stack.
struct Transfer {
  THttpClient* client;
  CURL* easy;
  std::string body;
  std::size_t cap;
  bool overCap = false;
  bool timedOut = false;
  Clock::time_point start{};
  Clock::time_point lastActivity{};
  curl_off_t lastBytes = -1;
  bool connected = false;

  // The one rule of both time-outs: before the connection (TCP and TLS) is up
  // the connect time-out counts from the start; afterwards the read time-out
  // counts from the last byte that moved.
  bool Expired(curl_off_t bytesMoved) {
    const auto now = Clock::now();
    if (!connected) {
      curl_off_t appConnect = 0;
      if (curl_easy_getinfo(easy, CURLINFO_APPCONNECT_TIME_T, &appConnect) == CURLE_OK &&
          appConnect > 0) {
        connected = true;
        lastActivity = now;
      }
    }
    if (bytesMoved != lastBytes) {
      lastBytes = bytesMoved;
      if (connected) lastActivity = now;
    }
    using std::chrono::milliseconds;
    if (!connected)
      return now - start > milliseconds(client->ConnectTimeout());
    return now - lastActivity > milliseconds(client->ReadTimeout());
  }
};

namespace {

std::size_t WriteBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  if (t->body.size() + n > t->cap) {
    t->overCap = true;
    return 0;  // a short count makes libcurl end the transfer with an error
  }
  t->body.append(data, n);
  return n;
}

int Progress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
             curl_off_t ulnow) {
  auto* t = static_cast<Transfer*>(user);
  if (t->client->IsShutdown()) return 1;
  if (t->Expired(dlnow + ulnow)) {
    t->timedOut = true;
    return 1;
  }
  return 0;
}

}  // namespace

THttpClient::THttpClient() { EnsureCurlGlobal(); }

THttpClient::~THttpClient() {
  std::lock_guard<std::mutex> lock(requestMutex_);
  if (handles_) {
    handles_->easy.reset();
    handles_->multi.reset();
  }
}

void THttpClient::SetContentType(std::string value) {
  std::lock_guard<std::mutex> lock(requestMutex_);
  contentType_ = std::move(value);
}

void THttpClient::SetAccept(std::string value) {
  std::lock_guard<std::mutex> lock(requestMutex_);
  accept_ = std::move(value);
}

void THttpClient::SetUserAgent(std::string value) {
  std::lock_guard<std::mutex> lock(requestMutex_);
  userAgent_ = std::move(value);
}

void THttpClient::SetCaFile(std::string path) {
  std::lock_guard<std::mutex> lock(requestMutex_);
  caFile_ = std::move(path);
}

std::string THttpClient::LastError() const {
  std::lock_guard<std::mutex> lock(errorMutex_);
  return lastError_;
}

bool THttpClient::Get(const std::string& url, std::string* reply, bool keepConnection) {
  return Perform(false, url, {}, reply, keepConnection);
}

bool THttpClient::Post(const std::string& url, std::string_view body, std::string* reply,
                       bool keepConnection) {
  return Perform(true, url, body, reply, keepConnection);
}

bool THttpClient::Perform(bool post, const std::string& url, std::string_view body,
                          std::string* reply, bool keepConnection) {
  std::lock_guard<std::mutex> lock(requestMutex_);
  lastStatus_.store(0);
  auto fail = [this](const char* what) {
    std::lock_guard<std::mutex> el(errorMutex_);
    lastError_ = what;
    return false;
  };
  if (shutdown_.load()) return fail("client shut down");

  if (!handles_) {
    auto h = std::make_unique<Handles>();
    h->multi.reset(curl_multi_init());
    h->easy.reset(curl_easy_init());
    if (!h->multi || !h->easy) return fail("out of memory");
    // An empty cookie file name switches the in-memory cookie engine on.
    // The handle is never reset (a reset drops the pending cookie file list
    // without freeing it), so this is set once and every option a request
    // sets below is set anew on each request.
    curl_easy_setopt(h->easy.get(), CURLOPT_COOKIEFILE, "");
    char* ca = nullptr;
    if (curl_easy_getinfo(h->easy.get(), CURLINFO_CAINFO, &ca) == CURLE_OK && ca)
      h->defaultCa = ca;
    handles_ = std::move(h);
  }
  CURL* easy = handles_->easy.get();
  CURLM* multi = handles_->multi.get();

  Transfer t{this, easy, {}, replyCap_.load(), false, false, Clock::now(), Clock::now(), -1, false};
  SlistPtr headers;
  bool ok = true;
  if (!accept_.empty()) ok = ok && Append(headers, "Accept: " + accept_);
  if (post && !contentType_.empty()) ok = ok && Append(headers, "Content-Type: " + contentType_);
  // A 100-continue round trip only delays the body on these small requests.
  ok = ok && Append(headers, "Expect:");
  if (!ok) return fail("out of memory");

  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_VERBOSE, 0L);  // a trace would show keys and tokens
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  const std::string& ca = caFile_.empty() ? handles_->defaultCa : caFile_;
  curl_easy_setopt(easy, CURLOPT_CAINFO, ca.empty() ? nullptr : ca.c_str());
  curl_easy_setopt(easy, CURLOPT_USERAGENT, userAgent_.empty() ? nullptr : userAgent_.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, keepConnection ? 0L : 1L);
  if (post) {
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
  } else {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  }
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, Progress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &t);

  t.start = Clock::now();  // measured from here, after the set-up
  t.lastActivity = t.start;
  if (curl_multi_add_handle(multi, easy) != CURLM_OK) return fail("cannot start the request");

  CURLcode result = CURLE_OK;
  bool done = false;
  while (!done) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) {
        result = msg->data.result;
        done = true;
      }
    }
    if (done) break;
    // The progress callback is not called in every state of the transfer;
    // the same checks here make the time-outs and the shutdown hold in all.
    if (shutdown_.load()) {
      result = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    curl_off_t dl = 0, ul = 0;
    curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &dl);
    curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &ul);
    if (t.Expired(dl + ul)) {
      t.timedOut = true;
      result = CURLE_OPERATION_TIMEDOUT;
      break;
    }
    curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr);
  }
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  curl_multi_remove_handle(multi, easy);
  // The header list, the body and the transfer state die with this call; the
  // handle must not point at them.
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, nullptr);
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(-1));
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, nullptr);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, nullptr);

  if (!done || result != CURLE_OK) {
    if (t.overCap) return fail("reply too large");
    if (t.timedOut) return fail("timed out");
    if (shutdown_.load()) return fail("client shut down");
    return fail(curl_easy_strerror(result));
  }
  lastStatus_.store(status);
  {
    std::lock_guard<std::mutex> el(errorMutex_);
    lastError_.clear();
  }
  // An HTTP error status is a reply, but not one whose body anybody reads.
  if (status >= 400)
    reply->clear();
  else
    *reply = std::move(t.body);
  return true;
}

}  // namespace platform
