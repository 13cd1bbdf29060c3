/*
 * Holds the one registered strip as a plain, unowned pointer.
 */
#include "liveview/Stripcommands.h"

namespace {
TStripCommands* registered = nullptr;
}

TStripCommands* GetStripCommands() { return registered; }

void SetStripCommands(TStripCommands* strip) { registered = strip; }
