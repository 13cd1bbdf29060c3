#pragma once
// TFormWifiList: the Wi-Fi setup assistant. A scan thread lists the camera
// hotspots once a second; the user picks one and binds it, which stores the
// SSID with the default pass phrase in the [Wifi] section of System.ini.
// Shown modally through the dialog service; mrOk (QDialog::Accepted) after a
// bind. GUI thread.
#include <QDialog>

#include <memory>
#include <string>

#include "platform/messages/Messages.h"

class QLabel;
class QListWidget;
class QWidget;
class WifiCamScanThread;

class TFormWifiList : public QDialog, public MessageWindow {
  Q_OBJECT
 public:
  explicit TFormWifiList(QWidget* owner = nullptr);
  ~TFormWifiList() override;

  void SetIniPath(const std::string& path) { IniPath = path; }
  void Dispatch(TMessage& message) override;

  void FormCreate();
  void FormClose();
  void WMScanResult(TMessage& message);
  void ImageBindClick();
  void ImageCloseClick();

  QLabel* ImageBack = nullptr;
  QLabel* LabelTitle = nullptr;
  QListWidget* ListBoxWifiName = nullptr;
  QLabel* LabelNoNetCard = nullptr;
  QLabel* LabelDesc = nullptr;
  QLabel* ImageScanGif = nullptr;
  QWidget* PanelBackBind = nullptr;
  QLabel* ImageBind = nullptr;
  QLabel* ImageBindSel = nullptr;
  QLabel* LabelBind = nullptr;
  QWidget* PanelBackClose = nullptr;
  QLabel* ImageClose = nullptr;
  QLabel* ImageCloseSel = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::string IniPath;
  std::unique_ptr<WifiCamScanThread> ScanThread;
};

// Writes [Wifi] Name and the protected Password. False, with nothing
// written, when the file would not hold the name (a line break) or cannot
// be written.
bool WriteWifiSettings(const std::string& iniPath, const std::string& name,
                       const std::string& passPhrase);
