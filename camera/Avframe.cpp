/*
 * Two frame hooks with empty bodies, so calling either does nothing.
 */
#include "camera/Avframe.h"

void AvFrame_BeginFrame() {}

void AvFrame_EndFrame() {}
