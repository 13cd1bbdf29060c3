// Stand-in for the main program: appends its pid to "MIRL.started" in its own
// folder and ends.
#include <climits>
#include <cstdio>
#include <string>
#include <unistd.h>

int main() {
  char self[PATH_MAX] = {};
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 1;
  std::string dir(self, static_cast<std::size_t>(n));
  dir = dir.substr(0, dir.rfind('/'));
  FILE* f = std::fopen((dir + "/MIRL.started").c_str(), "a");
  if (!f) return 1;
  std::fprintf(f, "%d\n", static_cast<int>(getpid()));
  std::fclose(f);
  return 0;
}
