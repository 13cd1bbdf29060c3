#pragma once
// TFormSelfCheck: the fault-check wizard. Its one-click button runs five
// checks one after the other, each in a SelfCheckThread, and shows a verdict
// with a hint per check. Texts are fixed Simplified Chinese. Entered from the
// main window's device-search time-out and from the splash's fault-check
// button, each only while no wizard exists (FormSelfCheck). GUI thread.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/Selfcheckthread.h"
#include "platform/messages/Messages.h"
#include "ui/Modalform.h"

class QFrame;
class QLabel;

namespace SelfCheckTexts {
constexpr char HeaderIdle[] = "全面检测软件无法正常使用的问题";
constexpr char Checking[] = "正在检测......";
constexpr char Waiting[] = "等待检测。";
constexpr char HardwareHint[] = "检查展台连接线是否已插好，展台硬件是否正常工作。";
constexpr char HardwarePassed[] = "硬件连接正常。";
constexpr char HardwareFailed[] = "展台硬件连接异常，请检查USB口与设备状况。";
constexpr char DecoderHint[] = "检查图像解码器是否正确安装。";
constexpr char DecoderPassed[] = "图像解码器正常。";
constexpr char DecoderFailed[] = "图像解码器异常，请修复后重试。";
constexpr char DecoderInstalling[] = "图像解码器异常，正在修复...";
constexpr char DecoderRepaired[] = "图像解码器修复成功。";
constexpr char DecoderRepairFailed[] = "图像解码器修复失败。";
constexpr char DisplayHint[] = "检查显卡驱动是否正确安装。";
constexpr char DisplayPassed[] = "显卡驱动正常。";
constexpr char DisplayFailed[] = "显卡驱动异常，请修复后重试。";
constexpr char CameraHint[] = "检查展台摄像头是否被其它工具占用。";
constexpr char CameraPassed[] = "摄像头调用正常。";
constexpr char CameraFailed[] = "摄像头调用异常，请修复后重试。";
constexpr char SoftwareHint[] = "检查软件是否完整安装，或是否为最新版。";
constexpr char SoftwarePassed[] = "软件安装正常。";
constexpr char SoftwareFailed[] = "软件安装异常，请修复后重试。";
constexpr char End1[] = "检测完成，请按照提示进行修复。";
constexpr char End2[] = "修复完成后，请重启软件";
}  // namespace SelfCheckTexts

class TFormSelfCheck : public TModalForm, public MessageWindow {
  Q_OBJECT
 public:
  // exeDir: where the codec installer lies (empty: the program's folder).
  explicit TFormSelfCheck(QWidget* owner = nullptr, const std::string& exeDir = {});
  ~TFormSelfCheck() override;

  void Dispatch(TMessage& message) override;

  void StartStep(SelfCheckStep step);
  void WMCheckResult(TMessage& message);
  void DisableCheckButton();
  void EnableCheckButton();
  void ResetCheckRows();
  // The one-click check button (ImgAutoCheck or LabelAutoCheck).
  void ImgAutoCheckClick();
  // The feedback button (hidden in this form, so never pressed by a user).
  void ImageFeedbackClick();

  QLabel* ImageHeader = nullptr;
  QLabel* LabelCheck = nullptr;
  QLabel* ImgAutoCheck = nullptr;
  QLabel* LabelAutoCheck = nullptr;
  QLabel* LabelCheckOver1 = nullptr;
  QLabel* LabelCheckOver2 = nullptr;
  QFrame* Separator = nullptr;

  QLabel *ImageHardLink = nullptr, *LabelHardLink = nullptr, *LabelHardLinkHint = nullptr,
         *ImageHardLinkCheckOk = nullptr, *ImageHardLinkCheckError = nullptr;
  QLabel *ImageDecoderDriver = nullptr, *LabelDecoderDriver = nullptr,
         *LabelDecoderDriverHint = nullptr, *ImageDecoderDriverCheckOk = nullptr,
         *ImageDecoderDriverCheckError = nullptr;
  QLabel *ImageDisplayDriver = nullptr, *LabelDisplayDriver = nullptr,
         *LabelDisplayDriverHint = nullptr, *ImageDisplayDriverCheckOk = nullptr,
         *ImageDisplayDriverCheckError = nullptr;
  QLabel *ImageCameraOcupied = nullptr, *LabelCameraOcupied = nullptr,
         *LabelCameraOcupiedHint = nullptr, *ImageCameraOcupiedCheckOk = nullptr,
         *ImageCameraOcupiedCheckError = nullptr;
  QLabel *ImageSoftVersion = nullptr, *LabelSoftVersion = nullptr,
         *LabelSoftVersionHint = nullptr, *ImageSoftVersionCheckOk = nullptr,
         *ImageSoftVersionCheckError = nullptr;

  QLabel* ImageFeedback = nullptr;
  QLabel* LabelFeedback = nullptr;
  // The contact panel, in the rows' place, hidden in the design.
  QLabel* ImageContactScan = nullptr;
  QLabel* LabelContactScan1 = nullptr;
  QLabel* LabelContactScan2 = nullptr;
  QLabel* ImageContactPhone = nullptr;
  QLabel* LabelContactPhone1 = nullptr;
  QLabel* LabelContactPhone2 = nullptr;

  // True while a step runs (the check button is disabled).
  bool IsChecking() const { return checking_; }

 protected:
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Row {
    QLabel *icon, *name, *hint, *ok, *error;
    const char* hintText;
    const char* passText;
    const char* failText;
  };
  void FormCreate();
  void FormClose();
  Row& RowOf(SelfCheckStep step) { return rows_[step - 1]; }
  void ShowVerdict(SelfCheckStep step, const char* text, int icon);  // icon: 0 ok, 1 error, -1 none
  void StartNext(SelfCheckStep next);
  void ShowContactPanel(bool show);
  bool ContactPanelShown() const;

  std::string exeDir_;
  std::array<Row, 5> rows_{};
  std::unique_ptr<SelfCheckThread> step_;
  // Steps that have reported and are ending (each ends once its send returns).
  std::vector<std::unique_ptr<SelfCheckThread>> ending_;
  bool checking_ = false;
  bool hardwareFailed_ = false;
  bool closed_ = false;
};

extern TFormSelfCheck* FormSelfCheck;

// Either entry of the wizard: creates it into FormSelfCheck, shows it
// modally, frees it. False, opening nothing, while a wizard exists.
bool RunSelfCheckWizard();
