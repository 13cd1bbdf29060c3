/*
 * Makes throwaway certificates with the openssl program and serves scripted replies over TLS on a
 * loopback port. One thread takes connections in turn: it does the handshake, reads a request,
 * logs it, takes the next scripted reply and sends, holds or drops it. The script, the log and the
 * release flag are shared with the test under one mutex, and a condition variable announces
 * changes to them. Waits on sockets are short polls, so the thread notices when the destructor
 * asks it to stop.
 */
#include "support/HttpsServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>

#include "platform/shell/Shell.h"

namespace {

constexpr int kOpensslTimeoutMs = 60000;

// True only when the program was found, started, finished within the time limit and exited with 0.
bool Openssl(const std::vector<std::string>& args) {
  const std::string exe = platform::FindInPath("openssl");
  if (exe.empty()) return false;
  auto r = platform::RunProgram(exe, args, kOpensslTimeoutMs);
  return r.started && !r.timedOut && r.exitCode == 0;
}

bool MakeCa(const std::string& dir, const std::string& name) {
  return Openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                  "-nodes", "-keyout", dir + "/" + name + ".key", "-out",
                  dir + "/" + name + ".pem", "-days", "2", "-subj", "/CN=" + name,
                  "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                  "keyUsage=critical,keyCertSign,cRLSign"});
}

// Writes the extensions to a file, makes a key and signing request, then has the named CA sign it.
// MakeCa must already have put that CA's key and certificate in the same directory.
bool MakeLeaf(const std::string& dir, const std::string& ca, const std::string& name,
              const std::string& san) {
  const std::string ext = dir + "/" + name + ".ext";
  std::ofstream(ext) << "subjectAltName=" << san << "\nbasicConstraints=CA:FALSE\n"
                     << "keyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n";
  return Openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                  "-keyout", dir + "/" + name + ".key", "-out", dir + "/" + name + ".csr",
                  "-subj", "/CN=" + name}) &&
         Openssl({"x509", "-req", "-in", dir + "/" + name + ".csr", "-CA",
                  dir + "/" + ca + ".pem", "-CAkey", dir + "/" + ca + ".key",
                  "-CAcreateserial", "-out", dir + "/" + name + ".pem", "-days", "2",
                  "-extfile", ext});
}

std::string Lower(std::string s) {
  // The unsigned char parameter matters, since tolower is undefined for negative values.
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

}  // namespace

TestPki::TestPki() {
  const std::string d = dir_.path();
  // The chain stops at the first failure, and the CA comes before the leaves it signs. The
  // wronghost leaf has the same issuer as the localhost one, so only its name fails to match.
  ok = MakeCa(d, "ca") && MakeCa(d, "otherca") && MakeLeaf(d, "ca", "localhost",
                                                             "DNS:localhost,IP:127.0.0.1") &&
       MakeLeaf(d, "ca", "wronghost", "DNS:other.invalid");
  caFile = d + "/ca.pem";
  otherCaFile = d + "/otherca.pem";
  serverCert = d + "/localhost.pem";
  serverKey = d + "/localhost.key";
  wrongHostCert = d + "/wronghost.pem";
  wrongHostKey = d + "/wronghost.key";
}

const TestPki& TestPki::Get() {
  // Built on first use and then shared, so the openssl runs happen once per test program.
  static TestPki pki;
  return pki;
}

HttpsServer::HttpsServer(CertKind kind) {
  // A client that gives up mid-reply must not end the test program.
  signal(SIGPIPE, SIG_IGN);
  const TestPki& pki = TestPki::Get();
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  const std::string& cert = kind == kLocalhost ? pki.serverCert : pki.wrongHostCert;
  const std::string& key = kind == kLocalhost ? pki.serverKey : pki.wrongHostKey;
  SSL_CTX_use_certificate_chain_file(ctx, cert.c_str());
  SSL_CTX_use_PrivateKey_file(ctx, key.c_str(), SSL_FILETYPE_PEM);
  ctx_ = ctx;

  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port was left at zero, so the system assigns one, which getsockname then reports.
  bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  listen(listenFd_, 16);
  socklen_t len = sizeof addr;
  getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

HttpsServer::~HttpsServer() {
  stop_.store(true);
  changed_.notify_all();
  // The thread uses both the listening socket and the TLS context, so it must end before they are
  // released.
  thread_.join();
  close(listenFd_);
  SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

std::string HttpsServer::Url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + path;
}

// Replies are used in the order pushed, one per logged request.
void HttpsServer::Push(ScriptedReply reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  script_.push_back(std::move(reply));
}

void HttpsServer::Release() {
  std::lock_guard<std::mutex> lock(mutex_);
  released_ = true;
  changed_.notify_all();
}

bool HttpsServer::WaitForRequests(std::size_t n) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Requests already logged count too, so this may return at once; false means the minute ran out.
  return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return log_.size() >= n; });
}

std::vector<LoggedRequest> HttpsServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return log_;
}

void HttpsServer::Serve() {
  while (!stop_.load()) {
    pollfd p{listenFd_, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Handled on this same thread, so while one reply is held, later connections wait in the
    // listen queue.
    Handle(fd);
    close(fd);
  }
}

// One request per connection (every answer says Connection: close), so a
// client that keeps a connection never leaves the server waiting on it.
void HttpsServer::Handle(int fd) {
  SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
  SSL_set_fd(ssl, fd);
  auto readable = [&] {
    while (!stop_.load()) {
      // Bytes that TLS has already decrypted no longer show on the socket, so poll alone could
      // wait for data that is already here.
      if (SSL_pending(ssl) > 0) return true;
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 20) > 0) return true;
    }
    return false;
  };
  if (!readable() || SSL_accept(ssl) != 1) {
    SSL_free(ssl);
    return;
  }
  std::string data;
  char buf[16384];
  std::size_t headerEnd = std::string::npos;
  std::size_t contentLength = 0;
  LoggedRequest req;
  for (;;) {
    // The head is parsed once, when its blank line first appears; after that the loop only gathers
    // body bytes.
    if (headerEnd == std::string::npos) {
      headerEnd = data.find("\r\n\r\n");
      if (headerEnd != std::string::npos) {
        std::string head = data.substr(0, headerEnd);
        std::size_t lineEnd = head.find("\r\n");
        std::string first = head.substr(0, lineEnd);
        std::size_t s1 = first.find(' '), s2 = first.rfind(' ');
        req.method = first.substr(0, s1);
        // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so two characters from position 4 give
        // "/a".
        req.target = first.substr(s1 + 1, s2 - s1 - 1);
        std::size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
        while (pos < head.size()) {
          std::size_t e = head.find("\r\n", pos);
          if (e == std::string::npos) e = head.size();
          std::string line = head.substr(pos, e - pos);
          std::size_t colon = line.find(':');
          if (colon != std::string::npos) {
            std::string v = line.substr(colon + 1);
            v.erase(0, v.find_first_not_of(' '));
            // Names are stored in lower case so lookups ignore the client's spelling; a repeated
            // header keeps its last value.
            req.headers[Lower(line.substr(0, colon))] = v;
          }
          pos = e + 2;
        }
        if (req.headers.count("content-length"))
          contentLength = std::stoul(req.headers["content-length"]);
      }
    }
    // The 4 is the blank line's own length. Without a Content-Length header the body counts as
    // empty and the head alone completes the request.
    if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + contentLength) break;
    if (!readable()) break;
    int n = SSL_read(ssl, buf, sizeof buf);
    if (n <= 0) break;
    data.append(buf, n);
  }
  // A connection that never sent a full head is not logged and uses up no scripted reply.
  if (headerEnd == std::string::npos) {
    SSL_free(ssl);
    return;
  }
  req.body = data.substr(headerEnd + 4, contentLength);

  // This 404 with an empty body is the answer when the script has run out.
  ScriptedReply reply{ScriptedReply::kReply, 404, "", {}};
  {
    std::unique_lock<std::mutex> lock(mutex_);
    log_.push_back(req);
    if (!script_.empty()) {
      reply = script_.front();
      script_.pop_front();
    }
    // Announced before any hold, so a test can wait for the request to arrive while its reply is
    // still outstanding.
    changed_.notify_all();
    if (reply.action == ScriptedReply::kHold) {
      // A Release made before this request came is forgotten here. The lock is kept from logging
      // to waiting, so a test that has seen the request in the log can release it without being
      // missed.
      released_ = false;
      changed_.wait(lock, [&] { return released_ || stop_.load(); });
      // A hold ended by shutdown sends nothing, while a released one goes out like an ordinary
      // reply.
      if (stop_.load()) reply.action = ScriptedReply::kClose;
    }
  }
  if (reply.action != ScriptedReply::kClose) {
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + Reason(reply.status) +
                      "\r\nContent-Length: " + std::to_string(reply.body.size()) +
                      "\r\nConnection: close\r\n";
    for (const auto& h : reply.headers) out += h + "\r\n";
    out += "\r\n" + reply.body;
    SSL_write(ssl, out.data(), static_cast<int>(out.size()));
    SSL_shutdown(ssl);
  }
  SSL_free(ssl);
}
