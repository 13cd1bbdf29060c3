// The self-check wizard against simulated cameras, a private registry, the
// codec installer and stand-in installers; the steps' pauses are skipped.
#include <QLabel>
#include <QTimer>

#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "app/Createdforms.h"
#include "app/Mainlinks.h"
#include "app/Selfcheck.h"
#include "camera/Usb_camera_api.h"
#include "ipc/Crossprogram.h"
#include "platform/registry/Registry.h"
#include "platform/shell/Shell.h"
#include "support/Screenshots.h"
#include "support/DialogScript.h"
#include "MainFormFixture.h"
#include "support/SimCamFixture.h"
#include "support/UsbCamSlots.h"
#include "support/TempDir.h"
#include "ui/Scale.h"

namespace {

namespace fs = std::filesystem;
namespace T = SelfCheckTexts;

// One report as the wizard handled it: the step, its result, and the row's
// text right after.
struct Report {
  // Numbered from 1 to 5 in the order of the rows from top to bottom, so an index into an array of
  // rows is step - 1.
  int step;
  // Its meaning depends on the step: the decoder step sends dcr values, and may send more than one
  // of them in a run.
  int result;
  // A copy, because a later report can replace the label's text. It is empty when the step lies
  // outside 1 to 5.
  std::string text;
};

// Records the reports as the wizard processes them. Tests can thus check passing states, such as
// the installing text, that are overwritten before a run ends.
class RecordingSelfCheck : public TFormSelfCheck {
 public:
  using TFormSelfCheck::TFormSelfCheck;
  void Dispatch(TMessage& message) override {
    // The base class goes first, so the row already shows the outcome when its text is copied and
    // onReport can look at the updated form.
    TFormSelfCheck::Dispatch(message);
    if (message.Msg != WM_CHECK_RESULT) return;
    const int step = static_cast<int>(message.WParam);
    // The order has to match the step numbers: step 2 reads hints[1], the decoder row.
    QLabel* hints[] = {LabelHardLinkHint, LabelDecoderDriverHint, LabelDisplayDriverHint,
                       LabelCameraOcupiedHint, LabelSoftVersionHint};
    reports.push_back({step, static_cast<int>(message.LParam),
                       step >= 1 && step <= 5 ? hints[step - 1]->text().toStdString() : ""});
    // Called after the report is stored, so a callback finds its own report in reports.back(). It
    // runs inside the handling of the message, before the wizard gets the next one.
    if (onReport) onReport();
  }
  // Not cleared between runs of the same form: one run with a registered codec leaves five
  // entries, a second makes ten.
  std::vector<Report> reports;
  std::function<void()> onReport;
};

// The temporary stream is closed at the end of its statement, so the script is complete on disk
// before it is made executable and can be started.
void WriteExecutable(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
  chmod(path.c_str(), 0755);
}

// Gives the wizard simulated cameras, a registry folder of its own and an empty program folder, so
// a test decides which rows can pass by adding a camera, a codec value or an installer.
class SelfCheckTest : public SimCamFixture {
 protected:
  void SetUp() override {
    SimCamFixture::SetUp();
    setenv("ORBIVUE_REGISTRY_DIR", registry.path().c_str(), 1);
    // Replaces the pauses between the steps with nothing. The hook is shared by all wizards in the
    // process, so TearDown has to remove it again.
    SelfCheckThread::SetWaitHook([](int) {});
  }
  void TearDown() override {
    // The wizard goes first, while the cameras, the hook and the registry folder it may still be
    // using are in place.
    form.reset();
    CloseUsbCameraSlots();
    SelfCheckThread::SetWaitHook(nullptr);
    unsetenv("ORBIVUE_REGISTRY_DIR");
    SimCamFixture::TearDown();
  }
  void AddDocumentCamera() {
    AddCamera("0c45", "1111", {Mjpg(1280, 720), Mjpg(1920, 1080)}, "Document Camera");
  }
  // The assertion inside returns from this helper only. The calling test is marked as failed but
  // carries on.
  void RegisterCodec(const std::string& data = kCodecValueData) {
    ASSERT_EQ(platform::RegistrySetString(platform::RegistryHive::LocalMachine, kCodecRegistryKey,
                                          kCodecValueName, data),
              platform::kRegistryOk);
  }
  // Copies the built installer into the folder the wizard is given as its own. The copy throws if
  // the file already exists, so a test with several cases has to delete it first.
  void InstallRealInstaller() {
    fs::copy_file(std::string(ORBIVUE_BIN_DIR) + "/" + kCodecInstallerProgram,
                  exe.file(kCodecInstallerProgram));
  }
  // The new wizard is constructed before the previous one is destroyed, unless the test has reset
  // the form itself.
  RecordingSelfCheck& Open() {
    form = std::make_unique<RecordingSelfCheck>(nullptr, exe.path());
    form->show();
    return *form;
  }
  // One full run from the check button to the last row.
  void RunAll() {
    // The click only starts the check. The reports arrive as messages, so the test has to keep
    // serving them until the wizard says it has finished.
    form->ImgAutoCheckClick();
    ASSERT_TRUE(WaitServing([&] { return !form->IsChecking(); }, 60000));
  }
  // Searches from the end, so after several reports of one step the newest is found; null if the
  // step never reported. The pointer is valid only until another report is added to the vector.
  const Report* Last(int step) const {
    for (auto it = form->reports.rbegin(); it != form->reports.rend(); ++it)
      if (it->step == step) return &*it;
    return nullptr;
  }
  // The row's verdict: its text and which icon shows (0 ok, 1 error, -1 none).
  static int Icon(QLabel* ok, QLabel* error) {
    // Both icons showing at once is an error in itself, which the return value could not express
    // since it would read as ok.
    EXPECT_FALSE(!ok->isHidden() && !error->isHidden());
    return !ok->isHidden() ? 0 : !error->isHidden() ? 1 : -1;
  }

  TempDir exe, registry;
  // Declared after the folders, so it is destroyed before them even if TearDown did not reset it.
  std::unique_ptr<RecordingSelfCheck> form;
};

TEST_F(SelfCheckTest, NoCameraFailsTheHardwareRowAndPassesTheCameraRowUntested) {
  // With the codec registered the decoder step reports once. Without it, step 2 would appear twice
  // in the list of steps compared at the end.
  RegisterCodec();
  Open();
  RunAll();
  auto& f = *form;
  EXPECT_EQ(f.LabelHardLinkHint->text().toStdString(), T::HardwareFailed);
  EXPECT_EQ(Icon(f.ImageHardLinkCheckOk, f.ImageHardLinkCheckError), 1);
  EXPECT_EQ(f.LabelCameraOcupiedHint->text().toStdString(), T::CameraPassed);
  EXPECT_EQ(Icon(f.ImageCameraOcupiedCheckOk, f.ImageCameraOcupiedCheckError), 0);
  EXPECT_EQ(f.LabelDecoderDriverHint->text().toStdString(), T::DecoderPassed);
  EXPECT_EQ(f.LabelDisplayDriverHint->text().toStdString(), T::DisplayPassed);
  EXPECT_EQ(Icon(f.ImageDisplayDriverCheckOk, f.ImageDisplayDriverCheckError), 0);
  EXPECT_EQ(f.LabelSoftVersionHint->text().toStdString(), T::SoftwarePassed);
  EXPECT_EQ(Icon(f.ImageSoftVersionCheckOk, f.ImageSoftVersionCheckError), 0);
  // The end: the two finishing lines instead of the header, the button back.
  EXPECT_TRUE(f.LabelCheck->isHidden());
  EXPECT_EQ(f.LabelCheckOver1->text().toStdString(), T::End1);
  EXPECT_EQ(f.LabelCheckOver2->text().toStdString(), T::End2);
  EXPECT_FALSE(f.LabelCheckOver1->isHidden());
  EXPECT_FALSE(f.LabelCheckOver2->isHidden());
  EXPECT_TRUE(f.ImgAutoCheck->isEnabled());
  EXPECT_TRUE(f.LabelAutoCheck->isEnabled());
  std::vector<int> steps;
  for (const auto& r : f.reports) steps.push_back(r.step);
  // The failed first row does not stop the run: the remaining steps still report, once each and in
  // order.
  EXPECT_EQ(steps, (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST_F(SelfCheckTest, FreeCameraPassesBothCameraRows) {
  AddDocumentCamera();
  RegisterCodec();
  Open();
  RunAll();
  EXPECT_EQ(form->LabelHardLinkHint->text().toStdString(), T::HardwarePassed);
  EXPECT_EQ(form->LabelCameraOcupiedHint->text().toStdString(), T::CameraPassed);
  EXPECT_EQ(Icon(form->ImageCameraOcupiedCheckOk, form->ImageCameraOcupiedCheckError), 0);
}

TEST_F(SelfCheckTest, CameraStreamedByAnotherProcessFailsTheCameraRow) {
  AddDocumentCamera();
  RegisterCodec();
  const std::string marker = exe.file("streaming");
  platform::TChildProcess holder;
  ASSERT_TRUE(holder.Start(std::string(ORBIVUE_BIN_DIR) + "/camhold", {marker}));
  // Also ends when the helper exits, so a helper that fails to start streaming is noticed at once
  // and not after 30 seconds. The next line then shows its exit code.
  ASSERT_TRUE(WaitServing([&] { return fs::exists(marker) || !holder.Running(); }, 30000));
  ASSERT_TRUE(fs::exists(marker)) << "camhold exit " << holder.ExitCode();
  Open();
  RunAll();
  // A camera in use elsewhere is still connected, so the hardware row passes and only the camera
  // row fails.
  EXPECT_EQ(form->LabelHardLinkHint->text().toStdString(), T::HardwarePassed);
  EXPECT_EQ(form->LabelCameraOcupiedHint->text().toStdString(), T::CameraFailed);
  EXPECT_EQ(Icon(form->ImageCameraOcupiedCheckOk, form->ImageCameraOcupiedCheckError), 1);
  holder.Terminate();
}

TEST_F(SelfCheckTest, DecoderRow) {
  struct Case {
    const char* name;
    const char* registered;   // null: no value
    const char* installer;    // "real", a script, or null: none
    // One entry when the codec is found, two when a repair is tried: first dcrInstalling, then its
    // outcome.
    std::vector<int> results;  // the decoder step's reports in order
    const char* text;
    int icon;
    bool registeredAfter;
  } cases[] = {
      {"registered", kCodecValueData, nullptr, {dcrOk}, T::DecoderPassed, 0, true},
      {"missing, our installer repairs it", nullptr, "real", {dcrInstalling, dcrRepaired},
       T::DecoderRepaired, 0, true},
      {"another value, our installer repairs it", "MCMJPG32.DLL", "real",
       {dcrInstalling, dcrRepaired}, T::DecoderRepaired, 0, true},
      {"missing, no installer", nullptr, nullptr, {dcrInstalling, dcrRepairFailed},
       T::DecoderRepairFailed, 1, false},
      {"missing, the installer fails", nullptr, "#!/bin/sh\nexit 1\n",
       {dcrInstalling, dcrRepairFailed}, T::DecoderRepairFailed, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the registry value and the installer of the case before. Otherwise the codec
    // registered in the first case would be found in the second, and no repair would start.
    fs::remove_all(registry.path() + "/HKLM.ini");
    fs::remove(exe.file(kCodecInstallerProgram));
    if (c.registered) RegisterCodec(c.registered);
    if (c.installer && std::string(c.installer) == "real") InstallRealInstaller();
    else if (c.installer) WriteExecutable(exe.file(kCodecInstallerProgram), c.installer);
    Open();
    RunAll();
    std::vector<int> results;
    for (const auto& r : form->reports)
      if (r.step == scsDecoder) results.push_back(r.result);
    EXPECT_EQ(results, c.results);
    if (c.results.size() > 1) {
      // Index 0 is the hardware report, so index 1 is the decoder's first one, whose text is gone
      // by the end of the run.
      EXPECT_EQ(form->reports[1].text, T::DecoderInstalling);
    }
    EXPECT_EQ(form->LabelDecoderDriverHint->text().toStdString(), c.text);
    EXPECT_EQ(Icon(form->ImageDecoderDriverCheckOk, form->ImageDecoderDriverCheckError), c.icon);
    // Asks the registry itself, so a row that claims a repair without the value having been
    // written fails here.
    EXPECT_EQ(IsMjpegCodecRegistered(), c.registeredAfter);
    EXPECT_EQ(Last(scsSoftware)->text, T::SoftwarePassed);
  }
}

TEST_F(SelfCheckTest, CodecIsFoundInAHiveThisUserCannotWrite) {
  RegisterCodec();
  chmod((registry.path() + "/HKLM.ini").c_str(), 0444);
  // Neither the file nor its folder can be written now, so a lookup that opens the hive for
  // writing or creates a file beside it would fail.
  chmod(registry.path().c_str(), 0555);
  EXPECT_TRUE(IsMjpegCodecRegistered());
  // Deleting a file needs write permission on its folder, not on the file, so this is enough for
  // the temporary folder to be removed.
  chmod(registry.path().c_str(), 0755);
}

TEST_F(SelfCheckTest, CheckButtonDoesNothingWhileCheckingAndWorksAfter) {
  RegisterCodec();
  Open();
  // Clicks while each row is being checked start nothing new.
  form->onReport = [this] {
    if (form->reports.back().step == scsSoftware) return;  // the last row enables it
    EXPECT_FALSE(form->ImgAutoCheck->isEnabled());
    form->ImgAutoCheckClick();
  };
  RunAll();
  // Removed before the second run, which is meant to pass without clicks in between.
  form->onReport = nullptr;
  // Five reports are one run. A click that had started another would have added more.
  EXPECT_EQ(form->reports.size(), 5u);
  EXPECT_TRUE(form->ImgAutoCheck->isEnabled());
  RunAll();
  EXPECT_EQ(form->reports.size(), 10u);
  EXPECT_FALSE(form->LabelCheckOver1->isHidden());
}

TEST_F(SelfCheckTest, RowsShowProgressWhileChecking) {
  RegisterCodec();
  Open();
  std::vector<std::string> header, next;
  // Indexed from 0 while steps count from 1, so hints[step] is the row after the one just
  // reported. After step 1 that is the decoder row, which already has to show the checking text.
  QLabel* hints[] = {form->LabelHardLinkHint, form->LabelDecoderDriverHint,
                     form->LabelDisplayDriverHint, form->LabelCameraOcupiedHint,
                     form->LabelSoftVersionHint};
  form->onReport = [&] {
    const int step = form->reports.back().step;
    header.push_back(form->LabelCheck->text().toStdString());
    if (step < 5) next.push_back(hints[step]->text().toStdString());
    // Two rows further on still has to be waiting. The limit keeps the index inside the array:
    // step 3 reads hints[4], the last row.
    if (step < 4) {
      EXPECT_EQ(hints[step + 1]->text().toStdString(), T::Waiting);
    }
  };
  RunAll();
  EXPECT_EQ(header, std::vector<std::string>(5, T::Checking));
  EXPECT_EQ(next, std::vector<std::string>(4, T::Checking));
}

TEST_F(SelfCheckTest, ContactPanelGivesWayToTheRowsOnTheNextCheck) {
  RegisterCodec();
  Open();
  EXPECT_TRUE(form->ImageFeedback->isHidden());
  EXPECT_TRUE(form->LabelFeedback->isHidden());
  EXPECT_TRUE(form->ImageContactPhone->isHidden());
  RunAll();
  form->ImageFeedbackClick();
  EXPECT_FALSE(form->ImageContactPhone->isHidden());
  EXPECT_FALSE(form->LabelContactPhone1->isHidden());
  // The panel takes the place of the rows, so both their texts and their icons have to be hidden.
  EXPECT_TRUE(form->LabelHardLinkHint->isHidden());
  EXPECT_TRUE(form->ImageSoftVersionCheckOk->isHidden());
  EXPECT_FALSE(form->LabelCheckOver1->isHidden());  // the header stays
  RunAll();
  EXPECT_TRUE(form->ImageContactPhone->isHidden());
  EXPECT_FALSE(form->LabelHardLinkHint->isHidden());
  EXPECT_EQ(form->reports.size(), 10u);
}

TEST_F(SelfCheckTest, ClosingDuringTheInstallerWaitEndsTheInstallerAndDropsTheReport) {
  const std::string pidFile = exe.file("installer.pid");
  // The script stores its process number and then exec turns that same process into sleep, so the
  // number stays right. No codec is registered, which is what makes the decoder step start the
  // installer.
  WriteExecutable(exe.file(kCodecInstallerProgram),
                  "#!/bin/sh\necho $$ > '" + pidFile + "'\nexec sleep 600\n");
  Open();
  form->ImgAutoCheckClick();
  // The shell creates the file before echo writes to it, so its existence alone could lead to
  // reading an empty number.
  ASSERT_TRUE(WaitServing([&] { return fs::exists(pidFile) && fs::file_size(pidFile) > 0; },
                          30000));
  EXPECT_EQ(form->LabelDecoderDriverHint->text().toStdString(), T::DecoderInstalling);
  int pid = 0;
  std::ifstream(pidFile) >> pid;
  ASSERT_GT(pid, 0);
  form->close();
  form.reset();
  // Signal 0 sends nothing and only tests whether the process exists. An ended process that nobody
  // has waited for still counts as existing, so failure here means it was also collected.
  EXPECT_NE(kill(pid, 0), 0);  // reaped: gone for good
}

TEST_F(SelfCheckTest, TextsAndLayout) {
  Open();
  EXPECT_EQ(form->windowTitle(), QString::fromUtf8("故障检测"));
  EXPECT_EQ(form->LabelCheck->text().toStdString(), T::HeaderIdle);
  EXPECT_EQ(form->LabelAutoCheck->text(), QString::fromUtf8("一键检测"));
  struct Row {
    QLabel* name;
    QLabel* hint;
    const char* caption;
    const char* hintText;
    int top;
  } rows[] = {
      {form->LabelHardLink, form->LabelHardLinkHint, "硬件连接", T::HardwareHint, 128},
      {form->LabelDecoderDriver, form->LabelDecoderDriverHint, "图像解码器", T::DecoderHint, 174},
      {form->LabelDisplayDriver, form->LabelDisplayDriverHint, "显卡驱动", T::DisplayHint, 221},
      {form->LabelCameraOcupied, form->LabelCameraOcupiedHint, "摄像头占用", T::CameraHint, 272},
      {form->LabelSoftVersion, form->LabelSoftVersionHint, "软件版本", T::SoftwareHint, 320},
  };
  // Checked before any run, so the hints are the idle descriptions. Names start at x 74 and hints
  // at x 184, and only the top differs from row to row.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.caption);
    EXPECT_EQ(r.name->text(), QString::fromUtf8(r.caption));
    EXPECT_EQ(r.hint->text().toStdString(), r.hintText);
    EXPECT_EQ(r.name->geometry().topLeft(), QPoint(74, r.top));
    EXPECT_EQ(r.hint->x(), 184);
  }
}

// --- the entries --------------------------------------------------------------

class SelfCheckEntryTest : public MainFormTest {
 protected:
  void SetUp() override {
    MainFormTest::SetUp();
    // The factory hands back null for every role, so the main form gets no threads from it.
    TMainForm::SetThreadFactory([](TMainThreadRole) { return nullptr; });
  }
  void TearDown() override {
    // The test changes the language for the whole process, so it is put back for the tests that
    // follow.
    SetLanguage(ulEnglish);
    MainFormTest::TearDown();
  }
  DialogScript script;
};

TEST_F(SelfCheckEntryTest, SearchTimeOutOpensTheWizardInSimplifiedChineseOnly) {
  struct Case {
    TUiLanguage language;
    bool opens;
  } cases[] = {{ulSimplifiedChinese, true}, {ulEnglish, false}, {ulTraditionalChinese, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.language));
    // The script outlives the cases, so its requests are cleared to count the modal forms of one
    // language alone.
    script.requests.clear();
    SetLanguage(c.language);
    auto& main = Create();
    main.Links().SetForms(std::make_unique<TCreatedForms>());
    // Stops the countdown first, so that a running timer at the end can only have been started by
    // the handling of the timeout.
    main.StopDeviceSearch();
    // Both start as true, the failing value, so a form action that never ran cannot pass for a
    // good result.
    bool countdownWhileOpen = true, secondOpened = true;
    // Runs while the modal wizard is up, the one moment when FormSelfCheck is set. The outcome is
    // kept in locals and checked after the wizard has closed.
    script.formAction = [&](QDialog& shown) {
      EXPECT_EQ(&shown, FormSelfCheck);
      countdownWhileOpen = main.TimerSearchDevice->isActive();
      // Neither entry opens a second wizard while this one is up.
      secondOpened = RunSelfCheckWizard();
    };
    TMessage m{WM_SEARCH_TIMEOUT, 0, 0, 0};
    main.Dispatch(m);
    EXPECT_EQ(script.Of(platform::DialogRequest::kModalForm).size(), c.opens ? 1u : 0u);
    if (c.opens) {
      EXPECT_FALSE(countdownWhileOpen);
      EXPECT_FALSE(secondOpened);
      // Closing the wizard starts the search again with a full countdown of 10. In the other
      // languages the timer stays off.
      EXPECT_TRUE(main.TimerSearchDevice->isActive());
      EXPECT_EQ(main.SearchCountdown, 10);
    } else {
      EXPECT_FALSE(main.TimerSearchDevice->isActive());
    }
    EXPECT_EQ(FormSelfCheck, nullptr);
    form.reset();
  }
}

}  // namespace

namespace {

// The wizard after a full run, at the design screen and at twice its size:
// the pictures load and scale with the form. Saved for a look.
TEST_F(SelfCheckTest, ScreenshotsAfterAFullRun) {
  RegisterCodec();
  const InProgramFolder folder;
  const std::string shots = InProgramFolder::Shots();
  for (const ShotSize& c : kShotSizes) {
    SCOPED_TRACE(c.width);
    UseShotSize(c);
    Open();
    RunAll();
    // The form grows with the screen: 628 x 396 at factor 1 and 1256 x 792 at factor 2.
    EXPECT_EQ(form->size(), QSize(628 * c.factor, 396 * c.factor));
    const QImage shot = form->grab().toImage();
    // The check button's picture is drawn (blue), and so is a row's error icon (red).
    const QColor button(shot.pixel(form->ImgAutoCheck->geometry().center()));
    // Limits rather than exact colours, so that scaling and smoothing of the picture do not
    // matter.
    EXPECT_GT(button.blue(), 150);
    EXPECT_LT(button.red(), 120);
    // No camera was added, so the hardware row shows its error icon. The sample lies a quarter of
    // the icon's height below its centre, which moves with the size of the form.
    const QColor error(shot.pixel(form->ImageHardLinkCheckError->geometry().center() +
                                  QPoint(0, form->ImageHardLinkCheckError->height() / 4)));
    EXPECT_GT(error.red(), 180);
    shot.save(QString::fromStdString(shots + "/selfcheck_" + std::to_string(c.width) + ".png"));
    // Destroyed before the size changes, so that the next form is built entirely with the new
    // scale.
    form.reset();
  }
  // Drops the screen setting before the factors are computed again. In the other order later tests
  // would keep the last size.
  unsetenv("ORBIVUE_SCREEN");
  InitScaleFactors();
}

}  // namespace
