// Round trip of a cross-thread SendMessage, the way the frame threads report
// to the main window: the sender blocks until the owner thread has run the
// handler and returned its result.
#include <QCoreApplication>
#include <QMetaObject>

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "platform/messages/Messages.h"

namespace {

class EchoWindow : public MessageWindow {
 public:
  EchoWindow() : MessageWindow("BenchEcho", "", false) {}
  ~EchoWindow() override { UnregisterWindow(); }
  void Dispatch(TMessage& m) override { m.Result = static_cast<LRESULT>(m.WParam + 1); }
};

EchoWindow* gGuiWindow = nullptr;  // borrowed: lives in main, on the GUI thread

void Roundtrips(benchmark::State& state, HWND window) {
  WPARAM i = 0;
  for (auto _ : state) {
    LRESULT r = SendMessage(window, WM_USER + 1, i++, 0);
    benchmark::DoNotOptimize(r);
  }
}

// The owner is the GUI thread sitting in its Qt event loop.
void BM_SendToGuiThread(benchmark::State& state) { Roundtrips(state, gGuiWindow->Handle()); }
BENCHMARK(BM_SendToGuiThread)->UseRealTime();

// The owner is a thread that waits in WaitServing, as a GUI-side join does.
void BM_SendToServingThread(benchmark::State& state) {
  std::atomic<bool> stop{false};
  std::atomic<HWND> handle{nullptr};
  std::thread owner([&] {
    EchoWindow window;
    handle = window.Handle();
    WaitServing([&] { return stop.load(); });
  });
  while (!handle.load()) std::this_thread::yield();
  Roundtrips(state, handle.load());
  stop = true;
  owner.join();
}
BENCHMARK(BM_SendToServingThread)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  SetGuiThread();
  benchmark::Initialize(&argc, argv);
  EchoWindow window;
  gGuiWindow = &window;
  // The benchmarks run on a worker; the main thread serves them in its loop.
  std::thread runner([&app] {
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    QMetaObject::invokeMethod(&app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
  });
  app.exec();
  runner.join();
  return 0;
}
