#pragma once
// What passes between programs: the presenter (Video), its companion
// (QIXCom), a second start of the presenter, and the programs the presenter
// starts or is reached from. Each of these is an agreement with another
// process, so it is written here once and both sides include it. Header only
// and free of every library, so any program may include it.

// --- window messages that cross a process (all to the presenter's main
// window; wParam and lParam 0 unless noted) ---
constexpr unsigned int WM_BLACKBOARD_DONE = 1028;       // the blackboard-writing program is over
constexpr unsigned int WM_ACTIVATE_INSTANCE = 1037;     // a second start: restore, come to front
constexpr unsigned int WM_KEY_MINIMIZE_RESTORE = 1039;  // camera keys and the companion's key pad
constexpr unsigned int WM_KEY_ROTATE = 1040;
constexpr unsigned int WM_KEY_PHOTO = 1041;
constexpr unsigned int WM_KEY_ZOOM_OUT = 1042;
constexpr unsigned int WM_KEY_ZOOM_IN = 1043;
constexpr unsigned int WM_SHOW_WIFI_LIST = 1051;        // open the Wi-Fi setup assistant

// --- how the presenter's main window is found: this class with the title
// caption, or the caption of another edition (which counts as running but
// is sent nothing). The caption is the language table's AppTitle, the same
// in every language. ---
constexpr char kMainWindowClass[] = "TMainForm";
constexpr char kMainWindowCaption[] = "Ravenor Orbivue";
constexpr char kOtherEditionCaption[] = "Zephyrine";

// --- single-instance locks, one per program ---
constexpr char kPresenterInstanceName[] = "PlintharTelvano";
constexpr char kCompanionInstanceName[] = "QIXComTelvano";

// --- the screen recorder the presenter starts beside itself: its program
// file, and its window (kMainWindowClass with this caption) ---
constexpr char kRecorderProgram[] = "Dravex.exe";
constexpr char kRecorderCaption[] = "QIXDravex";

// --- the MJPEG codec: its installer program beside the presenter, and the
// registry value the installer writes once the decoder works and the
// presenter's self-check reads (local machine hive) ---
constexpr char kCodecInstallerProgram[] = "mjpegcodecv3.2.4.exe";
constexpr char kCodecRegistryKey[] =
    "\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows NT\\CurrentVersion\\Drivers32";
constexpr char kCodecValueName[] = "VIDC.mjpg";
constexpr char kCodecValueData[] = "mcmjpg32.dll";
