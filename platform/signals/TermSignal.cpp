#include "platform/signals/TermSignal.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// Written by the signal handler (only async-signal-safe calls there), read on
// the GUI thread.
int gSignalPipe[2] = {-1, -1};

void OnSignal(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] ssize_t n = write(gSignalPipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

bool OnTerminateSignal(std::function<void()> onTerminate) {
  QCoreApplication* application = QCoreApplication::instance();
  if (!application || gSignalPipe[0] >= 0) return false;
  if (pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  // Owned by the application: it serves signals as long as there is an event
  // loop to run the call in, and goes with it. A signal after that only
  // writes to the pipe, which stays open for the rest of the process.
  auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, application);
  QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                   [fn = std::move(onTerminate)] {
                     char buffer[16];
                     while (read(gSignalPipe[0], buffer, sizeof buffer) > 0) {
                     }
                     if (fn) fn();
                   });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  bool ok = true;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) ok = sigaction(sig, &action, nullptr) == 0 && ok;
  return ok;
}

}  // namespace platform
