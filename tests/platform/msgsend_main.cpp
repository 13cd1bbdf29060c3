/*
 * Finds a window from its first two arguments, sends it one message built from the remaining three
 * and prints the numeric result.
 */
#include <cstdio>
#include <cstdlib>

#include "platform/messages/Messages.h"

int main(int argc, char** argv) {
  if (argc != 6) return 2;
  HWND w = FindWindow(argv[1], argv[2]);
  if (!w) return 3;
  LRESULT r = SendMessage(w, static_cast<UINT>(std::atoi(argv[3])),
                          static_cast<WPARAM>(std::atoll(argv[4])),
                          static_cast<LPARAM>(std::atoll(argv[5])));
  std::printf("%lld\n", static_cast<long long>(r));
  return 0;
}
