#pragma once
// The main window on a 1920 x 1080 screen with the photo strip built on it,
// a palette that records what the strip asks of it, and picture files made
// on the spot.
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/Main.h"
#include "app/Mainlinks.h"
#include "app/Photostrip.h"
#include "support/DialogScript.h"
#include "support/ScreenFixture.h"
#include "support/TempDir.h"
#include "ui/Languages.h"

class RecordingPalette : public TNoPalette {
 public:
  using TNoPalette::TNoPalette;
  void Expand() override { ++expands; }
  void EnableLiveOnlyButtons() override { ++enables; }
  void DisableLiveOnlyButtons() override { ++disables; }
  void ShowCompareLimitHint(QWidget* item, QWidget* stripPanel) override {
    const QPoint at = item->pos() + stripPanel->pos();
    hints.push_back(TRect{at.x(), at.y(), at.x() + item->width(), at.y() + item->height()});
  }
  void SetMoveCaption(bool oneCell) override { moveCaptions.push_back(oneCell); }
  int expands = 0, enables = 0, disables = 0;
  std::vector<TRect> hints;
  std::vector<bool> moveCaptions;
};

class StripFixture : public ScreenFixture {
 protected:
  void SetUp() override {
    UseScreen(1920, 1080);
    if (const char* home = std::getenv("HOME")) previousHome = home;
    setenv("HOME", homeDir.path().c_str(), 1);
    unsetenv("XDG_DOCUMENTS_DIR");
    SetLanguage(ulEnglish);
    CreateForm();
  }
  void TearDown() override {
    strip.reset();
    form.reset();
    TMainForm::SetThreadFactory(nullptr);
    setenv("HOME", previousHome.c_str(), 1);
    ScreenFixture::TearDown();
  }
  void CreateForm() {
    form = std::make_unique<TMainForm>(nullptr, exeDir.path());
    form->resize(1920, 1080);
    auto recording = std::make_unique<RecordingPalette>(*form);
    palette = recording.get();
    form->Links().SetPalette(std::move(recording));
    strip = std::make_unique<TPhotoStrip>(*form);
  }

  // A w x h picture file: four quadrants of distinct colours, so a turn shows.
  std::string Picture(const std::string& name, int w, int h, const char* format = "JPG") {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 40));
    {
      QPainter p(&image);
      p.fillRect(QRect(w / 2, 0, w - w / 2, h / 2), QColor(40, 160, 60));
      p.fillRect(QRect(0, h / 2, w / 2, h - h / 2), QColor(40, 160, 60));
    }
    const std::string path = pictures.file(name);
    image.save(QString::fromStdString(path), format);
    return path;
  }
  // Answers the strip's file dialog with these files.
  void Import(const std::vector<std::string>& files) {
    DialogScript script;
    script.answer = [&](const platform::DialogRequest& r) {
      lastDialog = r;
      platform::DialogAnswer a;
      a.paths = files;
      return a;
    };
    strip->ImgLocalClick();
    dialogs = script.requests;
  }
  int NumberAt(int i) const { return strip->Item(i)->NumberLabel->text().toInt(); }

  TempDir exeDir, homeDir, pictures;
  std::string previousHome;
  std::unique_ptr<TMainForm> form;
  RecordingPalette* palette = nullptr;  // borrowed: the form's palette link
  std::unique_ptr<TPhotoStrip> strip;
  platform::DialogRequest lastDialog;
  std::vector<platform::DialogRequest> dialogs;
};
