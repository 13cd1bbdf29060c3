#include "platform/messages/RemoteWindows.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/paths/Paths.h"
#include "platform/types/UniqueFd.h"

namespace platform {
namespace {

constexpr std::uint32_t kMagic = 0x4d57564f;  // "OVWM"
enum Op : std::uint32_t { kFind = 1, kSend = 2, kPost = 3, kExists = 4 };

struct Request {
  std::uint32_t magic = kMagic;
  std::uint32_t op = 0;
  std::uint32_t id = 0;
  std::uint32_t msg = 0;
  std::uint64_t wParam = 0;
  std::int64_t lParam = 0;
  std::int32_t classLen = -1;  // -1: no class given
  std::int32_t captionLen = -1;
};

struct Reply {
  std::int64_t result = 0;
  std::uint32_t ok = 0;
  std::uint32_t id = 0;
};

constexpr std::int32_t kMaxText = 4096;

using Fd = platform::UniqueFd;

std::string SocketPath(pid_t pid) {
  std::string dir = RuntimeDir();
  if (dir.empty()) return {};
  return dir + "/win-" + std::to_string(pid) + ".sock";
}

// Reads or writes exactly n bytes, waiting at most until the deadline
// (timeoutMs < 0: no limit). Serves the caller's incoming sends meanwhile.
bool Transfer(int fd, void* buf, size_t n, bool write, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  char* p = static_cast<char*>(buf);
  while (n > 0) {
    pollfd pfd{fd, static_cast<short>(write ? POLLOUT : POLLIN), 0};
    int r = poll(&pfd, 1, 5);
    if (r < 0 && errno != EINTR) return false;
    if (r > 0) {
      ssize_t k = write ? ::send(fd, p, n, MSG_NOSIGNAL) : ::recv(fd, p, n, 0);
      if (k <= 0) {
        if (k < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        return false;
      }
      p += k;
      n -= static_cast<size_t>(k);
      continue;
    }
    ServeIncoming();
    if (timeoutMs >= 0 && std::chrono::steady_clock::now() >= deadline) return false;
  }
  return true;
}

int Connect(pid_t pid) {
  std::string path = SocketPath(pid);
  if (path.empty() || path.size() >= sizeof(sockaddr_un::sun_path)) return -1;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    int err = errno;
    close(fd);
    // A socket left by a process that died is removed so it is not tried again.
    if (err == ECONNREFUSED && !RemoteProcessAlive(pid)) unlink(path.c_str());
    return -1;
  }
  // Only a listener of this user is trusted with our sends and finds; a socket
  // planted while the folder was open to others is not.
  ucred cred{};
  socklen_t len = sizeof(cred);
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != getuid()) {
    close(fd);
    return -1;
  }
  return fd;
}

bool Exchange(pid_t pid, const Request& req, const std::string& cls, const std::string& cap,
              int timeoutMs, Reply* reply) {
  Fd fd(Connect(pid));
  if (fd.Get() < 0) return false;
  std::string payload(reinterpret_cast<const char*>(&req), sizeof(req));
  payload += cls;
  payload += cap;
  if (!Transfer(fd.Get(), payload.data(), payload.size(), true, timeoutMs < 0 ? 5000 : timeoutMs))
    return false;
  Reply r;
  if (!Transfer(fd.Get(), &r, sizeof(r), false, timeoutMs)) return false;
  if (reply) *reply = r;
  return true;
}

// --- listener -------------------------------------------------------------------

std::mutex gListenerMutex;
std::thread gListener;
int gListenFd = -1;
int gStopPipe[2] = {-1, -1};
std::string gSocketPath;
std::atomic<int> gActiveHandlers{0};

bool ReadText(int fd, std::int32_t len, std::string* out) {
  if (len < 0) return true;
  if (len > kMaxText) return false;
  out->resize(static_cast<size_t>(len));
  return len == 0 || Transfer(fd, out->data(), out->size(), false, 2000);
}

void HandleConnection(int fd) {
  Fd holder(fd);
  // Only processes of this user may find or drive our windows.
  ucred cred{};
  socklen_t len = sizeof(cred);
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != getuid()) return;
  Request req;
  if (!Transfer(fd, &req, sizeof(req), false, 2000) || req.magic != kMagic) return;
  std::string cls, cap;
  if (!ReadText(fd, req.classLen, &cls) || !ReadText(fd, req.captionLen, &cap)) return;
  Reply reply;
  const std::uint64_t self = static_cast<std::uint64_t>(getpid()) << 32;
  HWND target = reinterpret_cast<HWND>(self | req.id);
  switch (req.op) {
    case kFind: {
      HWND h = FindLocalWindow(req.classLen < 0 ? nullptr : cls.c_str(),
                               req.captionLen < 0 ? nullptr : cap.c_str());
      if (h) {
        reply.ok = 1;
        reply.id = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(h));
      }
      break;
    }
    case kSend: {
      LRESULT result = 0;
      reply.ok = SendMessageTimeout(target, req.msg, static_cast<WPARAM>(req.wParam),
                                    static_cast<LPARAM>(req.lParam), -1, &result);
      reply.result = result;
      break;
    }
    case kPost:
      reply.ok = PostMessage(target, req.msg, static_cast<WPARAM>(req.wParam),
                             static_cast<LPARAM>(req.lParam));
      break;
    case kExists:
      reply.ok = IsWindow(target);
      break;
    default:
      return;
  }
  Transfer(fd, &reply, sizeof(reply), true, 2000);
}

void ListenLoop(int listenFd, int stopFd) {
  for (;;) {
    pollfd fds[2] = {{listenFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // A send may block for as long as the handler runs; the next find must not wait for it.
    ++gActiveHandlers;
    std::thread([fd] {
      HandleConnection(fd);
      --gActiveHandlers;
    }).detach();
  }
}

constexpr int kHandlerDrainMs = 3000;

// Stops the listener thread and removes the socket. False when none ran.
bool StopListenerThread() {
  std::lock_guard lock(gListenerMutex);
  if (gListenFd < 0) return false;
  unlink(gSocketPath.c_str());
  char c = 1;
  (void)!write(gStopPipe[1], &c, 1);
  gListener.join();
  close(gListenFd);
  close(gStopPipe[0]);
  close(gStopPipe[1]);
  gListenFd = -1;
  return true;
}

// Ends the listener at process end when the program did not: a listener
// thread still running when the globals go would abort the program, and a
// handler still running would touch them after they went. Registered once
// the first listener starts, so it runs before any of the message layer's
// globals are destroyed. Nothing can be served any more (the GUI thread's
// own state is gone), so the handlers are only given the time to see their
// windows gone.
void StopListenerAtExit() {
  if (!StopListenerThread()) return;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHandlerDrainMs);
  while (gActiveHandlers.load() != 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

}  // namespace

void StartRemoteListener() {
  std::lock_guard lock(gListenerMutex);
  if (gListenFd >= 0) return;
  std::string path = SocketPath(getpid());
  if (path.empty() || path.size() >= sizeof(sockaddr_un::sun_path)) return;
  unlink(path.c_str());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(fd, 16) != 0 ||
      pipe2(gStopPipe, O_CLOEXEC) != 0) {
    close(fd);
    return;
  }
  gListenFd = fd;
  gSocketPath = path;
  gListener = std::thread(ListenLoop, gListenFd, gStopPipe[0]);
  static const bool atExit = std::atexit(StopListenerAtExit) == 0;
  (void)atExit;
}

void StopRemoteListener() {
  if (!StopListenerThread()) return;
  // Handlers blocked in a send to our GUI thread finish once we serve them.
  // Not under the listener lock: a handler served here may open a window.
  WaitServing([] { return gActiveHandlers.load() == 0; }, kHandlerDrainMs);
}

bool RemoteSend(pid_t pid, std::uint32_t id, UINT msg, WPARAM w, LPARAM l, bool post,
                int timeoutMs, LRESULT* result) {
  Request req;
  req.op = post ? kPost : kSend;
  req.id = id;
  req.msg = msg;
  req.wParam = w;
  req.lParam = l;
  Reply reply;
  if (!Exchange(pid, req, {}, {}, timeoutMs, &reply) || !reply.ok) return false;
  if (result) *result = static_cast<LRESULT>(reply.result);
  return true;
}

pid_t RemoteFind(const char* className, const char* caption, std::uint32_t* id) {
  std::string dir = RuntimeDir();
  if (dir.empty()) return 0;
  std::vector<pid_t> pids;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name.rfind("win-", 0) != 0 || name.size() < 10 ||
          name.compare(name.size() - 5, 5, ".sock") != 0)
        continue;
      pid_t pid = static_cast<pid_t>(std::atol(name.substr(4, name.size() - 9).c_str()));
      if (pid > 0 && pid != getpid()) pids.push_back(pid);
    }
    closedir(d);
  }
  Request req;
  req.op = kFind;
  std::string cls = className ? className : "";
  std::string cap = caption ? caption : "";
  req.classLen = className ? static_cast<std::int32_t>(cls.size()) : -1;
  req.captionLen = caption ? static_cast<std::int32_t>(cap.size()) : -1;
  if (cls.size() > kMaxText || cap.size() > kMaxText) return 0;
  for (pid_t pid : pids) {
    Reply reply;
    if (Exchange(pid, req, cls, cap, 2000, &reply) && reply.ok) {
      if (id) *id = reply.id;
      return pid;
    }
  }
  return 0;
}

bool RemoteWindowExists(pid_t pid, std::uint32_t id) {
  Request req;
  req.op = kExists;
  req.id = id;
  Reply reply;
  return Exchange(pid, req, {}, {}, 2000, &reply) && reply.ok;
}

bool RemoteProcessAlive(pid_t pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

}  // namespace platform
