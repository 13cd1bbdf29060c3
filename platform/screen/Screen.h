#pragma once
// Pixel size of the primary screen, as the scaling code and the window
// layouts see it. The size is read on the GUI thread and kept in one atomic,
// so worker threads (frame threads scale their pixel constants) read it
// without touching Qt. ORBIVUE_SCREEN=WIDTHxHEIGHT replaces the real size.
#include "platform/types/Types.h"

namespace platform {

// Reads the size of the primary screen now (or ORBIVUE_SCREEN when set and
// well-formed), stores it for CurrentScreenSize and returns it. 0 x 0 when
// there is no screen. GUI thread.
TSize UpdateScreenSize();

// The size stored by the last UpdateScreenSize; 0 x 0 before the first one.
// Any thread.
TSize CurrentScreenSize();

}  // namespace platform
