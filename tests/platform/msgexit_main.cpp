// A program that uses the message layer and returns from main without
// shutting it down: msgexit <plain|qt>. "qt" runs a Qt event loop on the GUI
// thread that serves a send from another thread before it ends. Exits 0, or
// 2 for a wrong argument, 3 when the send went unanswered.
#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "platform/messages/Messages.h"

namespace {

class EchoWindow : public MessageWindow {
 public:
  EchoWindow() : MessageWindow("TMsgExitWnd", "message layer exit") {}
  ~EchoWindow() override { UnregisterWindow(); }
  void Dispatch(TMessage& m) override { m.Result = static_cast<LRESULT>(m.WParam + 1); }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string mode = argv[1];
  if (mode == "plain") {
    EchoWindow window;  // a top-level window starts the cross-process listener
    std::atomic<LRESULT> result{0};
    std::thread sender([&] { result = SendMessage(window.Handle(), WM_USER, 41, 0); });
    WaitServing([&] { return result != 0; }, 20000);
    sender.join();
    return result == 42 ? 0 : 3;
  }
  if (mode == "qt") {
    QCoreApplication app(argc, argv);
    SetGuiThread();
    EchoWindow window;
    LRESULT result = 0;
    std::thread sender([&] {
      result = SendMessage(window.Handle(), WM_USER, 41, 0);
      // Named, so nothing of this thread's making crosses to the loop's.
      QMetaObject::invokeMethod(&app, "quit", Qt::QueuedConnection);
    });
    app.exec();  // the send is served through the event loop
    sender.join();
    return result == 42 ? 0 : 3;
  }
  return 2;
}
