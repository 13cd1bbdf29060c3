#pragma once
// The main window's camera starts as the Wi-Fi camera's later answers see
// them: an answer acts only while the start that asked is still the current
// one and the window is open, and while the camera is being given its
// resolution a further resolution report is dropped. GUI thread.
#include <functional>
#include <utility>

class TCameraStarts {
 public:
  // open: whether the window still takes answers.
  explicit TCameraStarts(std::function<bool()> open) : open_(std::move(open)) {}

  // A new start: what the camera answers for an earlier one no longer applies.
  void Begin() {
    ++starts_;
    asking_ = false;
  }
  // `then`, run only while this start is the current one and the window open.
  std::function<void(bool)> Answer(std::function<void(bool)> then) {
    return [this, start = starts_, then = std::move(then)](bool result) {
      if (start != starts_ || !open_()) return;
      then(result);
    };
  }
  bool Asking() const { return asking_; }
  void SetAsking(bool asking) { asking_ = asking; }

 private:
  std::function<bool()> open_;
  int starts_ = 0;
  bool asking_ = false;  // the Wi-Fi camera is being given its resolution
};
