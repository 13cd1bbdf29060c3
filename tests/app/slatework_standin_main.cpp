// Stands in for the blackboard-writing program in tests. Started from the
// presenter's program folder with the data folder as its working folder, it
// reads "bmtemp.bmp" there, appends a line to "slatework.log" (its pid, its
// arguments in brackets and the region file's size), then acts as
// "slatework.mode" says: "send" (default) sends WM_BLACKBOARD_DONE to the
// presenter's main window at once, "go" does so once a file "go" appears,
// "exit" ends without sending, "stay" waits to be ended.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "ipc/Crossprogram.h"
#include "platform/messages/Messages.h"

int main(int argc, char** argv) {
  std::string mode = "send";
  std::ifstream("slatework.mode") >> mode;
  struct stat st {};
  const long size = stat("bmtemp.bmp", &st) == 0 ? static_cast<long>(st.st_size) : -1;
  {
    std::ofstream log("slatework.log", std::ios::app);
    log << getpid();
    for (int i = 1; i < argc; ++i) log << " [" << argv[i] << "]";
    log << " " << size << "\n";
  }
  if (mode == "exit") return 0;
  if (mode == "stay") {
    for (;;) pause();
  }
  if (mode == "go") {
    while (access("go", F_OK) != 0) usleep(10000);
  }
  HWND main = FindWindow(kMainWindowClass, kMainWindowCaption);
  if (!main) return 3;
  SendMessage(main, WM_BLACKBOARD_DONE, 0, 0);
  // The presenter ends this program while handling the message.
  for (;;) pause();
}
