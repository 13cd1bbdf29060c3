#pragma once
// A request to end the program from outside (SIGTERM, SIGINT, SIGHUP), turned
// into a call on the GUI thread so the program can close its windows and end
// its threads in the normal order.
#include <functional>

namespace platform {

// From now on each of those signals calls onTerminate on the GUI thread,
// through its Qt event loop, for as long as the Qt application exists (it
// owns what serves them). Call once, on the GUI thread, after the Qt
// application exists. False when there is none, or when the signals could
// not be caught.
bool OnTerminateSignal(std::function<void()> onTerminate);

}  // namespace platform
