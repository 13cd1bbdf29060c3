#pragma once
// A scripted HTTPS server on 127.0.0.1 for client tests, with certificates
// made at test time by the openssl program: a test CA, a server certificate
// for localhost / 127.0.0.1 signed by it, one for another host name, and a
// second CA the server's certificates do not chain to.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/TempDir.h"

class TestPki {
 public:
  // Made once per test program (key generation is the slow part).
  static const TestPki& Get();
  std::string caFile;          // the CA the clients are told to trust
  std::string otherCaFile;     // a CA that signed nothing the server shows
  std::string serverCert, serverKey;        // localhost and 127.0.0.1
  std::string wrongHostCert, wrongHostKey;  // only "other.invalid"
  bool ok = false;

 private:
  TestPki();
  TempDir dir_;
};

struct ScriptedReply {
  enum Action {
    kReply,   // send status, headers and body
    kHold,    // read the request, then answer only after Release() (or never)
    kClose,   // read the request, close the connection without an answer
  };
  Action action = kReply;
  int status = 200;
  std::string body;
  std::vector<std::string> headers;  // extra "Name: value" lines

  static ScriptedReply Hold() { return {kHold, 200, {}, {}}; }
  static ScriptedReply Close() { return {kClose, 200, {}, {}}; }
};

struct LoggedRequest {
  std::string method;
  std::string target;                          // path and query as sent
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

class HttpsServer {
 public:
  enum CertKind { kLocalhost, kWrongHost };
  explicit HttpsServer(CertKind kind = kLocalhost);
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  int Port() const { return port_; }
  // "https://127.0.0.1:<port>" + path.
  std::string Url(const std::string& path = "") const;

  // Replies in request order; with none left the server answers 404.
  void Push(ScriptedReply reply);
  void PushJson(const std::string& json) { Push({ScriptedReply::kReply, 200, json, {}}); }
  // Lets a held reply go out (its scripted status and body).
  void Release();
  // Waits (bounded by a generous limit) until n requests have arrived.
  bool WaitForRequests(std::size_t n);
  std::vector<LoggedRequest> Requests() const;

 private:
  void Serve();
  void Handle(int fd);

  void* ctx_ = nullptr;  // SSL_CTX
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;  // guards everything below
  std::condition_variable changed_;
  std::deque<ScriptedReply> script_;
  std::vector<LoggedRequest> log_;
  bool released_ = false;
  std::thread thread_;
};
