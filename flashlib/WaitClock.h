#pragma once
// The waits of the burner (open delay, erase times, busy polls); tests put
// a recording clock in its place.
namespace flashlib {

class WaitClock {
 public:
  virtual ~WaitClock() = default;
  virtual void SleepMs(int ms);
};

}  // namespace flashlib
