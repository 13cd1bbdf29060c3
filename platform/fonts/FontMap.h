#pragma once
// The Windows font names the system's forms and documents ask for, mapped to
// fonts installed here. GUI thread (the font database is Qt's).
#include <QString>

namespace platform {

// The installed family that draws a Windows family name: the CJK faces
// ("微软雅黑", "宋体", ...) map to WenQuanYi Micro Hei; other names are kept.
QString InstalledFontFamily(const QString& windowsFamily);

// True when the family (after the mapping) is installed.
bool IsFontFamilyInstalled(const QString& windowsFamily);

}  // namespace platform
