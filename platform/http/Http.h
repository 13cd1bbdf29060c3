#pragma once
// Blocking HTTPS client for worker threads (the main window's IdHTTP1): TLS 1.2
// or later with the peer certificate and host name verified, https only (also
// for redirects), cookies kept in memory for the client's life, a reply cap,
// and connect and inactivity time-outs that another thread may change while a
// request runs. One request at a time per client; requests from several
// threads are served one after the other.
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace platform {

class THttpClient {
 public:
  // Default reply cap: far above any reply the services send.
  static constexpr std::size_t kDefaultReplyCap = 16u * 1024u * 1024u;
  static constexpr int kDefaultTimeoutMs = 10000;

  THttpClient();
  ~THttpClient();
  THttpClient(const THttpClient&) = delete;
  THttpClient& operator=(const THttpClient&) = delete;

  // Request headers sent with every request ("" = not sent). The content type
  // goes with POSTs only. Set by the owner before requests start.
  void SetContentType(std::string value);
  void SetAccept(std::string value);
  void SetUserAgent(std::string value);

  // Time-outs in milliseconds: connect covers the TCP and TLS set-up, read is
  // the longest silence once connected. Any thread, also while a request
  // runs: the running request is measured against the new value at once.
  void SetConnectTimeout(int ms) { connectTimeoutMs_.store(ms); }
  void SetReadTimeout(int ms) { readTimeoutMs_.store(ms); }
  int ConnectTimeout() const { return connectTimeoutMs_.load(); }
  int ReadTimeout() const { return readTimeoutMs_.load(); }

  // Trusted roots: "" (default) = the system's roots; otherwise a PEM file
  // (tests hand their own CA here). Before requests start.
  void SetCaFile(std::string path);

  // Largest reply body accepted; a longer one is a transport failure.
  void SetReplyCap(std::size_t bytes) { replyCap_.store(bytes); }

  // Aborts the running request and fails every later one at once (the client
  // is being shut down). Any thread; does not wait.
  void Shutdown() { shutdown_.store(true); }
  bool IsShutdown() const { return shutdown_.load(); }

  // GET / POST. True when a reply arrived: *reply := its body, or "" for an
  // HTTP error status (4xx, 5xx). False on a transport failure (no
  // connection, TLS or certificate failure, time-out, over-cap reply, a
  // redirect to anything but https, shutdown); *reply is then unchanged.
  // keepConnection false closes the connection after the request. Blocks;
  // worker threads (a GUI-thread call would stall the window).
  bool Get(const std::string& url, std::string* reply, bool keepConnection = true);
  bool Post(const std::string& url, std::string_view body, std::string* reply,
            bool keepConnection = true);

  // HTTP status of the last reply received; 0 when the last request failed.
  long LastStatus() const { return lastStatus_.load(); }
  // Short description of the last transport failure ("" after a success).
  // Never holds the URL, its query or a header value.
  std::string LastError() const;

 private:
  struct Handles;
  bool Perform(bool post, const std::string& url, std::string_view body, std::string* reply,
               bool keepConnection);

  std::mutex requestMutex_;  // one request at a time; guards handles_ and the headers
  std::unique_ptr<Handles> handles_;
  std::string contentType_;
  std::string accept_;
  std::string userAgent_;
  std::string caFile_;
  std::atomic<int> connectTimeoutMs_{kDefaultTimeoutMs};
  std::atomic<int> readTimeoutMs_{kDefaultTimeoutMs};
  std::atomic<std::size_t> replyCap_{kDefaultReplyCap};
  std::atomic<bool> shutdown_{false};
  std::atomic<long> lastStatus_{0};
  mutable std::mutex errorMutex_;  // guards lastError_
  std::string lastError_;
};

}  // namespace platform
