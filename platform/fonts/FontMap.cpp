/*
 * Replaces listed Chinese Windows font names with one fixed family, and checks installation
 * against the replaced name.
 */
#include "platform/fonts/FontMap.h"

#include <QFontDatabase>
#include <QStringList>

namespace platform {

namespace {
constexpr char kCjkFamily[] = "WenQuanYi Micro Hei";
}

QString InstalledFontFamily(const QString& windowsFamily) {
  static const QStringList cjk = {QStringLiteral("微软雅黑"), QStringLiteral("宋体"),
                                  QStringLiteral("黑体"), QStringLiteral("新宋体"),
                                  QStringLiteral("Microsoft YaHei"), QStringLiteral("SimSun")};
  // The whole name must match, ignoring case: "simsun" maps, "SimSun Bold" passes through
  // unchanged.
  return cjk.contains(windowsFamily, Qt::CaseInsensitive) ? QString(kCjkFamily) : windowsFamily;
}

bool IsFontFamilyInstalled(const QString& windowsFamily) {
  // Asking about "SimSun" therefore looks for WenQuanYi Micro Hei.
  return QFontDatabase::families().contains(InstalledFontFamily(windowsFamily), Qt::CaseInsensitive);
}

}  // namespace platform
