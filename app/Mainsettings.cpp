// TMainForm's load and save operations of System.ini: one per group of keys,
// each opening the file, handling its keys in a fixed order and closing it.
#include <algorithm>

#include "app/Main.h"
#include "platform/inifile/IniFile.h"
#include "platform/paths/Paths.h"
#include "platform/sysutils/StrToInt.h"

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

void TMainForm::SavePenSettings() {
  platform::TIniFile ini(GetIniPath());
  const PenSetting* presets[] = {&Pen1, &Pen2, &Pen3, &LightPen};
  for (int i = 0; i < 4; ++i) {
    ini.WriteInteger(kPenPresets[i], "Width", presets[i]->Width);
    ini.WriteInteger(kPenPresets[i], "Type", presets[i]->Type);
    ini.WriteInteger(kPenPresets[i], "Color", presets[i]->Color);
  }
  ini.WriteInteger("Pen", "Width", PenWidth);
  ini.WriteInteger("Pen", "Color", PenColor);
}

void TMainForm::LoadShapeSettings() {
  platform::TIniFile ini(GetIniPath());
  ShapeWidth = std::clamp(ReadInt(ini, "Shape", "Width", "1"), 0, kMaxPresetWidth);
  ShapeColor = ReadInt(ini, "Shape", "Color", "5");
}

void TMainForm::SaveShapeSettings() {
  platform::TIniFile ini(GetIniPath());
  ini.WriteInteger("Shape", "Width", ShapeWidth);
  ini.WriteInteger("Shape", "Color", ShapeColor);
}

void TMainForm::LoadEraserSetting() {
  platform::TIniFile ini(GetIniPath());
  EraserId = ReadInt(ini, "Eraser", "id", "1");
}

void TMainForm::SaveEraserSetting() {
  platform::TIniFile ini(GetIniPath());
  ini.WriteInteger("Eraser", "id", EraserId);
}

void TMainForm::LoadUsbResolution() {
  platform::TIniFile ini(GetIniPath());
  UsbResolutionIndex = ReadInt(ini, "Resolution", "UsbResolution", "0");
  if (UsbResolutionIndex < 0 || UsbResolutionIndex > kMaxUsbResolutionIndex) UsbResolutionIndex = 0;
}

void TMainForm::SaveUsbResolution() {
  platform::TIniFile ini(GetIniPath());
  ini.WriteInteger("Resolution", "UsbResolution", UsbResolutionIndex);
}

void TMainForm::LoadWifiResolution() {
  platform::TIniFile ini(GetIniPath());
  WifiResolutionStored = ReadInt(ini, "Resolution", "WifiResolution", "-1");
  WifiResolutionIndex = WifiResolutionStored;
  if (WifiResolutionIndex < 0 || WifiResolutionIndex > kMaxWifiResolutionIndex)
    WifiResolutionIndex = 0;
}

void TMainForm::SaveWifiResolution() {
  platform::TIniFile ini(GetIniPath());
  ini.WriteInteger("Resolution", "WifiResolution", WifiResolutionIndex);
}

void TMainForm::LoadPictureFormat() {
  platform::TIniFile ini(GetIniPath());
  const int format = ReadInt(ini, "PictureFormat", "Format", "0");
  // A format the writers do not know is taken as JPG.
  PictureFormat = format >= fmtJpg && format <= fmtPdf ? static_cast<TPictureFormat>(format) : fmtJpg;
}

void TMainForm::SavePictureFormat() {
  platform::TIniFile ini(GetIniPath());
  ini.WriteInteger("PictureFormat", "Format", PictureFormat);
}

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
}

void TMainForm::SaveStorageSettings() {
  platform::TIniFile ini(GetIniPath());
  ini.WriteString("Storage", "Video", StorageVideo);
  ini.WriteString("Storage", "Photo", StoragePhoto);
  ini.WriteString("Storage", "Draw", StorageDraw);
}

void TMainForm::LoadOcrGuide() {
  platform::TIniFile ini(GetIniPath());
  OcrGuide = ReadInt(ini, "GuideSetting", "OcrGuide", "1") != 0;
}

void TMainForm::SaveOcrGuide() {
  platform::TIniFile ini(GetIniPath());
  ini.WriteInteger("GuideSetting", "OcrGuide", OcrGuide ? 1 : 0);
}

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
  platform::TIniFile ini(GetIniPath());
  ini.WriteInteger("DefaultRotateAngle", "RotateAngle", DefaultRotateAngle);
}

void TMainForm::LoadDispType() {
  platform::TIniFile ini(GetIniPath());
  DispType = ReadInt(ini, "DispType", "DispType", "1");
  DispType = 1;  // the display always starts fitted
}

void TMainForm::SaveDispType() {
  platform::TIniFile ini(GetIniPath());
  ini.WriteInteger("DispType", "DispType", DispType);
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
