/*
 * Accepts loopback connections one at a time on its own thread, reads each request up to its blank
 * line, sends the stored bytes and closes. The constructor binds, listens and starts the thread;
 * the destructor ends it by shutting the listening socket down and joining.
 */
#pragma once
// A loopback server that answers every connection with the same bytes and
// closes it: replies no real camera would send.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

class CannedServer {
 public:
  explicit CannedServer(std::string reply, int port = 0) : reply_(std::move(reply)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ok_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd_, 8) == 0;
    // With port 0 the system picks a free port, so the number is read back from the bound socket.
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~CannedServer() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  bool ok() const { return ok_; }
  int port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  // Connections answered so far.
  int connections() const { return connections_.load(); }

 private:
  void Run() {
    while (!stop_) {
      const int c = ::accept(fd_, nullptr, nullptr);
      // Accept fails once the destructor has shut the socket down, or at once if binding failed,
      // and the thread ends.
      if (c < 0) return;
      // Read the request head, then answer whatever it asked.
      std::string req;
      char buf[1024];
      while (req.find("\r\n\r\n") == std::string::npos) {
        const ssize_t k = ::recv(c, buf, sizeof buf, 0);
        if (k <= 0) break;
        req.append(buf, static_cast<std::size_t>(k));
      }
      std::size_t off = 0;
      while (off < reply_.size()) {
        // MSG_NOSIGNAL turns a client that has gone into a failed send instead of a SIGPIPE.
        const ssize_t k = ::send(c, reply_.data() + off, reply_.size() - off, MSG_NOSIGNAL);
        if (k <= 0) break;
        off += static_cast<std::size_t>(k);
      }
      ::close(c);
      ++connections_;
    }
  }

  std::string reply_;
  int fd_ = -1;
  int port_ = 0;
  bool ok_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};
