#include "app/Pointerproc.h"

// The pointer table arrives with touch translation; start-up and shut-down
// already call these at their places.
void InitPointerProc() {}
void DonePointerProc() {}
