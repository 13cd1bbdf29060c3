#pragma once
// The camera serial-number reader: the camera's USB serial number as its
// flash holds it, through the flash library. The presenter keeps it (and with
// it the library's imports) but does not call it. Any thread; not re-entrant
// (the library holds one bound camera per process).
#include <string>

// Binds the first camera whose device path holds pathFilter (any case) and
// reads its serial number into serial. False when no camera binds or its
// flash cannot be read. C linkage: the build keeps it by this name.
extern "C" bool CameraSerial_Read(const char* pathFilter, std::string* serial);
