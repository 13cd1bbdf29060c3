// A second program streaming the main camera: camhold <marker>. Opens the
// camera, starts its stream, writes the marker file and holds the stream
// until it is killed. Exit codes: 1 no camera, 2 the stream did not start.
#include <unistd.h>

#include <fstream>

#include "camera/Usb_camera_api.h"

int main(int argc, char** argv) {
  if (argc != 2) return 3;
  if (!MainCam_OpenAndChoose() || !MainCam_Open()) return 1;
  MainCam_LoadResolutions();
  MainCam_SetResolution(0, 0);
  if (!MainCam_Resume()) return 2;
  std::ofstream(argv[1]) << "streaming\n";
  for (;;) pause();
}
