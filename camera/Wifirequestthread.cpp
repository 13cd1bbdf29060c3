#include "camera/Wifirequestthread.h"

#include <utility>

namespace {

constexpr char kAnswerWindowClass[] = "WifiRequestAnswers";
// The one message of the answer window: answers are waiting.
constexpr UINT kAnswersWaiting = WM_USER + 1;

}  // namespace

WifiRequestThread::WifiRequestThread() : MessageWindow(kAnswerWindowClass, "", false) {}

WifiRequestThread::~WifiRequestThread() {
  // No answer may reach the asker once it is freeing this object.
  UnregisterWindow();
  Stop();
}

void WifiRequestThread::Ask(std::function<bool()> request, std::function<void(bool)> answered) {
  {
    std::lock_guard lock(lock_);
    requests_.emplace_back(std::move(request), std::move(answered));
  }
  // Starts the thread the first time; a resume that meets the loop on its
  // way to park is kept, so no request waits for the next one.
  Resume();
}

void WifiRequestThread::Execute() {
  while (!Terminated()) {
    std::function<bool()> request;
    std::function<void(bool)> answered;
    {
      std::lock_guard lock(lock_);
      if (!requests_.empty()) {
        request = std::move(requests_.front().first);
        answered = std::move(requests_.front().second);
        requests_.pop_front();
      }
    }
    if (!request) {
      Suspend();
      continue;
    }
    const bool result = request();
    if (!answered) continue;
    {
      std::lock_guard lock(lock_);
      answers_.push_back({std::move(answered), result});
    }
    PostMessage(Handle(), kAnswersWaiting, 0, 0);
  }
}

void WifiRequestThread::Dispatch(TMessage& message) {
  if (message.Msg != kAnswersWaiting) return MessageWindow::Dispatch(message);
  for (;;) {
    Answer answer;
    {
      std::lock_guard lock(lock_);
      if (answers_.empty()) return;
      answer = std::move(answers_.front());
      answers_.pop_front();
    }
    // Without the lock: an answer may ask the next request.
    answer.answered(answer.result);
  }
}
