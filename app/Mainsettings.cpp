// TMainForm's load and save operations of System.ini: one per group of keys,
// each opening the file, handling its keys in a fixed order and closing it.
#include <QTimer>

#include <algorithm>

#include "app/Main.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/inifile/IniFile.h"
#include "platform/newfile/NewFile.h"
#include "platform/paths/Paths.h"
#include "platform/sysutils/StrToInt.h"
#include "ui/Languages.h"
#include "ui/Temp.h"

namespace {

constexpr char kDefaultFolder[] = "default";
constexpr int kMaxUsbResolutionIndex = 29;   // the list holds at most 30 entries
constexpr int kMaxWifiResolutionIndex = 4;   // the Wi-Fi camera offers at most 5
constexpr int kMaxPresetWidth = 4;

constexpr const char* kPenPresets[] = {"Pen1", "Pen2", "Pen3", "LightPen"};

// Reads a numeric key as text and converts it strictly; a text that is no
// integer raises "'<text>' is not a valid integer value".
int ReadInt(const platform::TIniFile& ini, const char* section, const char* key, const char* def) {
  return platform::StrToInt(ini.ReadString(section, key, def));
}

void DropTrailingBackslash(std::string& folder) {
  if (!folder.empty() && folder.back() == '\\') folder.pop_back();
}

}  // namespace

std::string TMainForm::GetIniPath() const { return DataDir + "\\" + platform::SettingsFileName; }

void TMainForm::LoadPenSettings() {
  platform::TIniFile ini(GetIniPath());
  PenSetting* presets[] = {&Pen1, &Pen2, &Pen3, &LightPen};
  for (int i = 0; i < 4; ++i) {
    PenSetting& p = *presets[i];
    p.Width = std::clamp(ReadInt(ini, kPenPresets[i], "Width", "0"), 0, kMaxPresetWidth);
    p.Type = ReadInt(ini, kPenPresets[i], "Type", "0");
    p.Color = ReadInt(ini, kPenPresets[i], "Color", "0");
  }
  // Width and colour index the pen tables, so they are kept inside them.
  PenWidth = std::clamp(ReadInt(ini, "Pen", "Width", "1"), 0, 2);
  PenColor = std::clamp(ReadInt(ini, "Pen", "Color", "3"), 0, 8);
}

void TMainForm::SavePenSettings() { SaveGroup(sgPens); }

void TMainForm::LoadShapeSettings() {
  platform::TIniFile ini(GetIniPath());
  ShapeWidth = std::clamp(ReadInt(ini, "Shape", "Width", "1"), 0, kMaxPresetWidth);
  ShapeColor = ReadInt(ini, "Shape", "Color", "5");
}

void TMainForm::SaveShapeSettings() { SaveGroup(sgShape); }

void TMainForm::LoadEraserSetting() {
  platform::TIniFile ini(GetIniPath());
  EraserId = ReadInt(ini, "Eraser", "id", "1");
}

void TMainForm::SaveEraserSetting() { SaveGroup(sgEraser); }

void TMainForm::LoadUsbResolution() {
  platform::TIniFile ini(GetIniPath());
  UsbResolutionIndex = ReadInt(ini, "Resolution", "UsbResolution", "0");
  if (UsbResolutionIndex < 0 || UsbResolutionIndex > kMaxUsbResolutionIndex) UsbResolutionIndex = 0;
}

void TMainForm::SaveUsbResolution() { SaveGroup(sgUsbResolution); }

void TMainForm::LoadWifiResolution() {
  platform::TIniFile ini(GetIniPath());
  WifiResolutionStored = ReadInt(ini, "Resolution", "WifiResolution", "-1");
  WifiResolutionIndex = WifiResolutionStored;
  if (WifiResolutionIndex < 0 || WifiResolutionIndex > kMaxWifiResolutionIndex)
    WifiResolutionIndex = 0;
}

void TMainForm::SaveWifiResolution() { SaveGroup(sgWifiResolution); }

void TMainForm::LoadPictureFormat() {
  platform::TIniFile ini(GetIniPath());
  const int format = ReadInt(ini, "PictureFormat", "Format", "0");
  // A format the writers do not know is taken as JPG.
  PictureFormat = format >= fmtJpg && format <= fmtPdf ? static_cast<TPictureFormat>(format) : fmtJpg;
}

void TMainForm::SavePictureFormat() { SaveGroup(sgPictureFormat); }

void TMainForm::LoadStorageSettings() {
  platform::TIniFile ini(GetIniPath());
  StorageVideo = ini.ReadString("Storage", "Video", kDefaultFolder);
  StoragePhoto = ini.ReadString("Storage", "Photo", kDefaultFolder);
  StorageDraw = ini.ReadString("Storage", "Draw", kDefaultFolder);
  DropTrailingBackslash(StorageVideo);
  DropTrailingBackslash(StoragePhoto);
  DropTrailingBackslash(StorageDraw);
  // An empty value names no folder: the default one is used.
  for (std::string* s : {&StorageVideo, &StoragePhoto, &StorageDraw})
    if (s->empty()) *s = kDefaultFolder;
  // Folders that cannot be created are not reported.
  platform::MakeDirs(GetPhotoDir());
  platform::MakeDirs(GetVideoDir());
  platform::MakeDirs(GetDrawDir());
  // What writers of an earlier run left when they died before their file was
  // whole: hidden beside the photos and drawings, and in the temporary folder.
  platform::RemoveLeftoverNewFiles(platform::NativePath(GetPhotoDir()));
  platform::RemoveLeftoverNewFiles(platform::NativePath(GetDrawDir()));
  RemoveLeftoverTempFiles();
}

void TMainForm::SaveStorageSettings() { SaveGroup(sgStorage); }

void TMainForm::LoadOcrGuide() {
  platform::TIniFile ini(GetIniPath());
  OcrGuide = ReadInt(ini, "GuideSetting", "OcrGuide", "1") != 0;
}

void TMainForm::SaveOcrGuide() { SaveGroup(sgOcrGuide); }

void TMainForm::LoadCameraType() {
  platform::TIniFile ini(GetIniPath());
  const int type = ReadInt(ini, "System", "CameraType", "0");
  CameraType = type == ctWifi ? ctWifi : ctUsb;
}

void TMainForm::LoadDefaultRotateAngle() {
  platform::TIniFile ini(GetIniPath());
  // Quarter turns; any other count is reduced to one of the four.
  DefaultRotateAngle = ((ReadInt(ini, "DefaultRotateAngle", "RotateAngle", "0") % 4) + 4) % 4;
}

void TMainForm::SaveDefaultRotateAngle() {
  // The rotation in effect at close is the rotation of the next start.
  DefaultRotateAngle = CurrentView.Rotation;
  SaveGroup(sgRotateAngle);
}

void TMainForm::LoadDispType() {
  platform::TIniFile ini(GetIniPath());
  DispType = ReadInt(ini, "DispType", "DispType", "1");
  DispType = 1;  // the display always starts fitted
}

void TMainForm::SaveDispType() { SaveGroup(sgDispType); }

void TMainForm::WriteGroup(TSaveGroup group, platform::TIniFile& ini) const {
  switch (group) {
    case sgPens: {
      const PenSetting* presets[] = {&Pen1, &Pen2, &Pen3, &LightPen};
      for (int i = 0; i < 4; ++i) {
        ini.WriteInteger(kPenPresets[i], "Width", presets[i]->Width);
        ini.WriteInteger(kPenPresets[i], "Type", presets[i]->Type);
        ini.WriteInteger(kPenPresets[i], "Color", presets[i]->Color);
      }
      ini.WriteInteger("Pen", "Width", PenWidth);
      ini.WriteInteger("Pen", "Color", PenColor);
      break;
    }
    case sgShape:
      ini.WriteInteger("Shape", "Width", ShapeWidth);
      ini.WriteInteger("Shape", "Color", ShapeColor);
      break;
    case sgEraser: ini.WriteInteger("Eraser", "id", EraserId); break;
    case sgUsbResolution: ini.WriteInteger("Resolution", "UsbResolution", UsbResolutionIndex); break;
    case sgWifiResolution:
      ini.WriteInteger("Resolution", "WifiResolution", WifiResolutionIndex);
      break;
    case sgPictureFormat: ini.WriteInteger("PictureFormat", "Format", PictureFormat); break;
    case sgStorage:
      ini.WriteString("Storage", "Video", StorageVideo);
      ini.WriteString("Storage", "Photo", StoragePhoto);
      ini.WriteString("Storage", "Draw", StorageDraw);
      break;
    case sgOcrGuide: ini.WriteInteger("GuideSetting", "OcrGuide", OcrGuide ? 1 : 0); break;
    case sgRotateAngle:
      ini.WriteInteger("DefaultRotateAngle", "RotateAngle", DefaultRotateAngle);
      break;
    case sgDispType: ini.WriteInteger("DispType", "DispType", DispType); break;
    case sgCount: break;
  }
}

void TMainForm::SaveGroup(TSaveGroup group) { saves_.Save(GetIniPath(), group); }

void TMainForm::SaveWhileRunning(void (TMainForm::*save)()) {
  try {
    (this->*save)();
  } catch (const platform::EIniFileException& e) {
    // Told once, until a save goes through again; the box comes after the
    // caller's work, so a camera start goes on and its picture runs under it.
    if (!saves_.TakeErrorToShow()) return;
    const std::string text = e.what();
    QTimer::singleShot(0, this, [this, text] {
      platform::MessageBox(this, text, ToStd(LanguageTexts::AppTitle),
                           platform::MB_OK | platform::MB_ICONERROR);
    });
  }
}

std::string TMainForm::GetPhotoDir() const {
  return StoragePhoto != kDefaultFolder ? StoragePhoto : DocumentsRoot + "\\photo";
}

std::string TMainForm::GetDrawDir() const {
  return StorageDraw != kDefaultFolder ? StorageDraw : DocumentsRoot + "\\draw";
}

std::string TMainForm::GetVideoDir() const {
  return StorageVideo != kDefaultFolder ? StorageVideo : DocumentsRoot + "\\video";
}
