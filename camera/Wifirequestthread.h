#pragma once
// WifiRequestThread: runs the Wi-Fi camera's small requests (resolution list,
// resolution, auto focus) one after the other, in the order asked, away from
// the thread that asks, and posts each answer back to that thread. A camera
// may take its full time-out to answer, or never answer; the asking thread
// (the GUI thread) must not wait for it.
#include <deque>
#include <functional>
#include <mutex>

#include "platform/messages/Messages.h"
#include "platform/thread/Thread.h"

class WifiRequestThread : public platform::TThread, private MessageWindow {
 public:
  // Answers go to the thread that creates the object; it must serve its
  // posted messages (the GUI thread does). The thread itself starts with the
  // first request.
  WifiRequestThread();
  // Ends the thread after the request it is running; requests not yet run
  // and answers not yet delivered are dropped.
  ~WifiRequestThread() override;

  // Queues request; once it has run, answered (when set) runs on the
  // creating thread with its result. Any thread.
  void Ask(std::function<bool()> request, std::function<void(bool)> answered = {});

 protected:
  void Execute() override;

 private:
  void Dispatch(TMessage& message) override;

  struct Answer {
    std::function<void(bool)> answered;
    bool result;
  };
  std::mutex lock_;  // guards requests_ and answers_
  std::deque<std::pair<std::function<bool()>, std::function<void(bool)>>> requests_;
  std::deque<Answer> answers_;
};
