#pragma once
// The view state lives with the live view, where the compare grid copies it;
// this name stays for the code that includes it from here.
#include "liveview/Viewstate.h"
