#pragma once
// The companion program: its ports and port threads, its main loop, and the
// three ways it reaches the main program (its window, found by class and
// caption, and its executable, found through the registry).
#include <atomic>

#include "ipc/Crossprogram.h"
#include "platform/messages/Messages.h"

namespace qixcom {

class CSerialPort;

// Ports "\\.\COM1" .. "\\.\COM32"; key pads are looked for from COM3 on.
constexpr int kPortCount = 32;
constexpr int kFirstPadPort = 2;
constexpr int kPortBaudRate = 9600;
constexpr unsigned char kPortByteSize = 8;
constexpr unsigned char kPortParity = 0;    // none
constexpr unsigned char kPortStopBits = 0;  // one

constexpr int kMainLoopIntervalMs = 100;

// A main window that does not handle a key within this time is given up on,
// so a hung main program never blocks the key pad for good.
constexpr int kMainWindowSendTimeoutMs = 5000;

// Where the main program is installed: HKLM key, value, and the file in it.
constexpr char kInstallKey[] = "software\\VARADAVODE";
constexpr char kInstallValue[] = "path";
constexpr char kMainProgramFile[] = "\\MIRL.exe";
constexpr int kMaxProgramPath = 511;

// Index of the port whose pad answered the handshake, -1 while none. Taken by
// a port thread from -1 and given back only by that thread; read by the main
// loop and by the handshakes of the other port threads.
extern std::atomic<int> activePort;

// The program's port of that index (0 .. kPortCount - 1). Any thread; each
// port is used by one thread at a time.
CSerialPort& Port(int index);

// A main window exists, of either edition. Any thread.
bool IsMainProgramRunning();

// Sends the message (wParam 0, lParam 0) to the title-captioned main window
// and waits for it to be handled, at most kMainWindowSendTimeoutMs; nothing
// when there is no such window. Any thread.
void SendToMainProgram(UINT message);

// Sends the minimise/restore key to the main window, or, without one, starts
// the installed main program detached. Any thread.
void ActivateOrLaunchMainProgram();

// While no port is active: frees the port threads that have ended and starts
// one for every free port from COM3 on that opens. Main thread.
void ManageSerialThreads();

// Creates the ports, then runs the main loop; never returns. Main thread.
[[noreturn]] void RunCompanion();

}  // namespace qixcom
