#pragma once
// Touch-pointer translation shared by every window: the table of fingers that
// are down and its lock.

// Sets up the pointer table; once, before any window exists. GUI thread.
void InitPointerProc();
// Frees what InitPointerProc set up; once, at program end. GUI thread.
void DonePointerProc();
