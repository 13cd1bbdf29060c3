/*
 * Gives the two per-frame hooks empty bodies, so calling them changes nothing.
 */
#include "imaging/Avframe.h"

void AvFrame_BeginFrame() {}

void AvFrame_EndFrame() {}
