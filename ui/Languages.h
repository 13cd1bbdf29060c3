/*
 * Declares the shared text table, the calls that fill and empty it, and a conversion of its UTF-16
 * strings to UTF-8. The usual course is InitLanguageTexts, SetLanguage, reads of the entries by
 * name or through Entry, and at the end FreeLanguageTexts. Calling InitLanguageTexts after
 * SetLanguage empties the table again. An entry read before the first SetLanguage is an empty
 * string, not an error. The entries are plain mutable globals, so code that needs a text to
 * outlast a language change has to copy it.
 */
#pragma once
// The UI texts of the three languages: one global table that SetLanguage fills
// for the chosen language; windows copy entries when they build or update
// their texts. Entries are named after their English text, with their number
// where English texts repeat. GUI thread only, no lock.
#include <string>

// The values double as column indexes into the table rows, and SetLanguage checks its argument
// against the first and last of them. A new language needs a value at the end, a column in every
// row and a new upper bound in that check.
enum TUiLanguage : int { ulEnglish = 0, ulSimplifiedChinese = 1, ulTraditionalChinese = 2 };

// Fills the table for a language (0, 1 or 2; anything else means English).
// The five common entries are assigned on every call, the others only when
// the language changes.
void SetLanguage(int language);

// The current language: -1 until the first SetLanguage, then 0, 1 or 2.
int GetLanguage();

// Module start: the entries exist, empty, and no language is set.
void InitLanguageTexts();
// Module end: releases the texts; the table is as after InitLanguageTexts.
void FreeLanguageTexts();

// Sizes the row table and bounds Entry and the fill loop. Too many rows fail to compile; too few
// compile, but leave rows with a null string pointer that SetLanguage would write through.
constexpr int kLanguageTextCount = 167;

namespace LanguageTexts {
// Entries 89 and 90 are picture paths relative to the program folder; 91 is
// the output folder's name; 115 to 143 are the self-check texts, Chinese in
// every language.
extern std::u16string Dynamic;  // 1
// The number behind each declaration is its position in the row table. Inserting a text in the
// middle shifts the later ones and so changes what kCommonEntries and calls of Entry refer to;
// adding at the end does not.
extern std::u16string Static;  // 2
extern std::u16string Brightnes;  // 3
extern std::u16string Contrast;  // 4
extern std::u16string Saturation;  // 5
extern std::u16string AE;  // 6
extern std::u16string AutoFocus;  // 7
extern std::u16string Effect;  // 8
extern std::u16string Nagative;  // 9
extern std::u16string Mono;  // 10
extern std::u16string Mirror;  // 11
extern std::u16string Mode;  // 12
extern std::u16string Zoom;  // 13
extern std::u16string Draw;  // 14
extern std::u16string Text;  // 15
extern std::u16string Setup;  // 16
extern std::u16string DrawHasBeenSavedTo;  // 17
extern std::u16string PhotoHasBeenSavedTo;  // 18
extern std::u16string SearchingDevice19;  // 19
extern std::u16string ConnectionTimeout20;  // 20
extern std::u16string CantFindSubCamera;  // 21
extern std::u16string Notice22;  // 22
extern std::u16string PleaseInstallTheSoftwareCorrectly23;  // 23
extern std::u16string DeviceIsNotFound;  // 24
extern std::u16string ResolutionTooLowFor16Windows;  // 25
extern std::u16string SearchingDevice26;  // 26
extern std::u16string ConnectionTimeout27;  // 27
extern std::u16string AuxiliaryCamera;  // 28
extern std::u16string Resolution;  // 29
extern std::u16string SearchingDevice30;  // 30
extern std::u16string Menu;  // 31
extern std::u16string Minimize;  // 32
extern std::u16string Board;  // 33
extern std::u16string Select34;  // 34
extern std::u16string Select35;  // 35
extern std::u16string Pen36;  // 36
extern std::u16string Eraser;  // 37
extern std::u16string Rotate;  // 38
extern std::u16string Freeze;  // 39
extern std::u16string Unfreeze;  // 40
extern std::u16string DelayCapt;  // 41
extern std::u16string SubCamera;  // 42
extern std::u16string Adjust;  // 43
extern std::u16string Hide;  // 44
extern std::u16string Expand;  // 45
extern std::u16string Compare;  // 46
extern std::u16string Exit47;  // 47
extern std::u16string SaveAs;  // 48
extern std::u16string Help;  // 49
extern std::u16string Language;  // 50
extern std::u16string Toolbox;  // 51
extern std::u16string ScreenRec;  // 52
extern std::u16string Feedback;  // 53
extern std::u16string About;  // 54
extern std::u16string SimplifiedChinese;  // 55
extern std::u16string TraditionalChinese;  // 56
extern std::u16string English;  // 57
extern std::u16string QrScan;  // 58
extern std::u16string Spotlight;  // 59
extern std::u16string OCR;  // 60
extern std::u16string Quality;  // 61
extern std::u16string Device;  // 62
extern std::u16string Pixel;  // 63
extern std::u16string Clear64;  // 64
extern std::u16string SuperClear;  // 65
extern std::u16string ChangeWiFi;  // 66
extern std::u16string RavenorOrbivue67;  // 67
extern std::u16string WiFiSetupWizard;  // 68
extern std::u16string NoUsbNetworkCardDetected;  // 69
extern std::u16string PleaseSelectTheWiFiFromTheList;  // 70
extern std::u16string Connect;  // 71
extern std::u16string Notice72;  // 72
extern std::u16string AbnormalConnection;  // 73
extern std::u16string Check74;  // 74
extern std::u16string Reconnect;  // 75
extern std::u16string Close;  // 76
extern std::u16string FreezeVideo;  // 77
extern std::u16string UnfreezeVideo;  // 78
extern std::u16string DelayCapture;  // 79
extern std::u16string SelectedTiming;  // 80
extern std::u16string Seconds;  // 81
extern std::u16string Exit82;  // 82
extern std::u16string ShootCountdown;  // 83
extern std::u16string OpenFiles;  // 84
extern std::u16string ClickAgainToReturn;  // 85
extern std::u16string InsertPhoto;  // 86
extern std::u16string OrImportPicturesLocally;  // 87
// One of the five entries assigned on every SetLanguage, together with 93 to 96.
extern std::u16string AppTitle;  // 88
// Written with backslashes, so a platform with another separator needs it converted before the
// file is opened.
extern std::u16string WaitingPicture;  // 89
extern std::u16string ScanBackPicture;  // 90
extern std::u16string Ravenor;  // 91
extern std::u16string DisplayUpTo4Windows;  // 92
// This and the next three are the same English words in every language, so stored text made from
// them still matches after a language change.
extern std::u16string CanBeLinked;  // 93
extern std::u16string CanNotBeLinked;  // 94
extern std::u16string Yes;  // 95
extern std::u16string No;  // 96
extern std::u16string ImageFile;  // 97
extern std::u16string OneX;  // 98
extern std::u16string TwoX;  // 99
extern std::u16string FourX;  // 100
extern std::u16string NineX;  // 101
extern std::u16string SixteenX;  // 102
extern std::u16string TurnLeft;  // 103
extern std::u16string TurnRight;  // 104
extern std::u16string ZoomIn;  // 105
extern std::u16string ZoomOut;  // 106
extern std::u16string Auto;  // 107
extern std::u16string OneToOneDisplay;  // 108
extern std::u16string Arrow;  // 109
extern std::u16string Pen110;  // 110
extern std::u16string Clear111;  // 111
extern std::u16string OpenFile;  // 112
extern std::u16string Camera;  // 113
extern std::u16string Comparision;  // 114
extern std::u16string SelfCheckTitle;  // 115
extern std::u16string SelfCheckDescription;  // 116
extern std::u16string SelfCheckChecking;  // 117
extern std::u16string SelfCheckWaiting;  // 118
extern std::u16string SelfCheckHardware119;  // 119
extern std::u16string SelfCheckHardwareOk;  // 120
extern std::u16string SelfCheckHardwareFault;  // 121
extern std::u16string SelfCheckGraphics122;  // 122
extern std::u16string SelfCheckGraphicsOk;  // 123
extern std::u16string SelfCheckGraphicsFault;  // 124
extern std::u16string SelfCheckCamera125;  // 125
extern std::u16string SelfCheckCameraOk;  // 126
extern std::u16string SelfCheckCameraFault;  // 127
extern std::u16string SelfCheckSoftware128;  // 128
extern std::u16string SelfCheckSoftwareOk;  // 129
extern std::u16string SelfCheckSoftwareFault;  // 130
extern std::u16string SelfCheckScan;  // 131
extern std::u16string SelfCheckFollow;  // 132
extern std::u16string SelfCheckHotline;  // 133
extern std::u16string SelfCheckDone;  // 134
extern std::u16string SelfCheckRestart;  // 135
extern std::u16string SelfCheckHardwareItem;  // 136
extern std::u16string SelfCheckGraphicsItem;  // 137
extern std::u16string SelfCheckCameraItem;  // 138
extern std::u16string SelfCheckSoftwareItem;  // 139
extern std::u16string SelfCheckHardware140;  // 140
extern std::u16string SelfCheckGraphics141;  // 141
extern std::u16string SelfCheckCamera142;  // 142
extern std::u16string SelfCheckSoftware143;  // 143
extern std::u16string EnterTheBoard;  // 144
extern std::u16string DoYouWantToEnterTheBoard;  // 145
extern std::u16string OK;  // 146
extern std::u16string Cancel;  // 147
extern std::u16string OpenFolder;  // 148
extern std::u16string Exit149;  // 149
extern std::u16string Capture;  // 150
extern std::u16string Format;  // 151
extern std::u16string PictureFormatForThePhoto;  // 152
extern std::u16string Directory;  // 153
extern std::u16string PhotoStorageDirectory;  // 154
extern std::u16string VideoStorageDirectory;  // 155
extern std::u16string DrawingStorageDirectory;  // 156
extern std::u16string Default;  // 157
extern std::u16string Custom;  // 158
extern std::u16string Version;  // 159
extern std::u16string Manual;  // 160
extern std::u16string Error;  // 161
extern std::u16string NoCameraCanBeFound;  // 162
extern std::u16string Check163;  // 163
extern std::u16string PleaseInstallTheSoftwareCorrectly164;  // 164
extern std::u16string InvalidPhotoStorageDirectory;  // 165
extern std::u16string InvalidRecordStorageDirectory;  // 166
extern std::u16string Maximum16WindowsAllowed;  // 167

// The entry of a number 1..167; null for any other number.
std::u16string* Entry(int number);
}  // namespace LanguageTexts

// UTF-16 to UTF-8, for the places that hand texts to byte-string interfaces.
inline std::string ToStd(const std::u16string& s) {
  // Walks the UTF-16 units, joins surrogate pairs into one code point and writes each code point
  // as one to four bytes. An empty input gives an empty string; line breaks and tabs pass through
  // unchanged.
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // Wider than a unit because a joined pair can reach 0x10FFFF.
    char32_t c = s[i];
    // The last test keeps s[i + 1] inside the string when a high surrogate is the final unit.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size()) {
      // Each half of a pair carries ten bits, and the sum is offset by 0x10000. For 0xD83D 0xDE00:
      // 0x3D << 10 is 0xF400, plus 0x200 and 0x10000 gives 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      // Steps over the low half, which the loop would otherwise encode again by itself.
      ++i;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      // Two bytes hold 11 bits, 5 in the lead and 6 after it: 0xE9 gives 0xC3 0xA9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // Three bytes hold 16 bits, split 4, 6 and 6. The table's Chinese characters land here: 文,
      // 0x6587, gives 0xE6 0x96 0x87.
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      // Reached by joined pairs alone, since a single unit stays below 0x10000: 0x1F600 gives 0xF0
      // 0x9F 0x98 0x80.
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}
