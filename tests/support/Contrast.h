#pragma once
// How well text stands out from what is behind it, read from pixels as a
// screenshot shows them: the contrast ratio of the two colours' relative
// luminances, 1 (the same) to 21 (black on white). 4.5 is the least that
// normal text needs to be read.
#include <QColor>
#include <QImage>
#include <QRect>

#include <algorithm>
#include <cmath>
#include <map>

inline double RelativeLuminance(QRgb c) {
  auto linear = [](int channel) {
    const double v = channel / 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(qRed(c)) + 0.7152 * linear(qGreen(c)) + 0.0722 * linear(qBlue(c));
}

inline double ContrastRatio(QRgb a, QRgb b) {
  const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Text and background inside an area of a picture: the background is the
// commonest colour there, the text the colour that stands out most from it.
struct TextColours {
  QRgb text = 0, background = 0;
  double Contrast() const { return ContrastRatio(text, background); }
};

inline TextColours ReadTextColours(const QImage& picture, const QRect& area) {
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
  const QRect inside = area.intersected(rgb.rect());
  std::map<QRgb, int> counts;
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x) ++counts[rgb.pixel(x, y) | 0xFF000000u];
  TextColours colours;
  int most = 0;
  for (const auto& [colour, n] : counts)
    if (n > most) most = n, colours.background = colour;
  colours.text = colours.background;
  for (const auto& [colour, n] : counts)
    if (ContrastRatio(colour, colours.background) > colours.Contrast()) colours.text = colour;
  return colours;
}
