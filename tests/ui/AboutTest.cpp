// The About window's update check and signed installer hand-over, against a
// scripted loopback HTTPS server and a stand-in installer.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/messages/Messages.h"
#include "support/Screenshots.h"
#include "support/DialogScript.h"
#include "support/HttpsServer.h"
#include "support/TempDir.h"
#include "ui/About.h"
#include "ui/Languages.h"
#include "ui/Msgdialog.h"
#include "ui/Scale.h"

namespace {

namespace fs = std::filesystem;

// The whole texts of the status label. WaitStatus() compares them exactly, so new wording in the
// window has to be repeated here.
const QString kLatest = QString::fromUtf8("当前为最新版本");
const QString kBusy = QString::fromUtf8("服务器正忙，请稍后再试...");
const QString kFailed = QString::fromUtf8("更新失败，请检查网络!");

void WriteFile(const std::string& path, const std::string& data) {
  // The temporary stream closes at the end of the statement, so the data is written out when the
  // function returns.
  std::ofstream(path, std::ios::binary) << data;
}

// A file that cannot be opened reads as an empty string, which lets a caller poll for contents
// that are still to come.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// An Ed25519 key pair made for one test: the public half as the PEM file the
// program reads, the private half to sign installers with.
class SigningKey {
 public:
  SigningKey() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {}
  ~SigningKey() { EVP_PKEY_free(key_); }
  bool WritePublic(const std::string& path) const {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = PEM_write_PUBKEY(f, key_) == 1;
    std::fclose(f);
    return ok;
  }
  std::string Sign(const std::string& data) const {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // An Ed25519 signature is 64 bytes long.
    std::string sig(64, '\0');
    size_t len = sig.size();
    // No digest is named because Ed25519 does its own hashing; the whole message goes through one
    // EVP_DigestSign() call.
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key_);
    EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len,
                   reinterpret_cast<const unsigned char*>(data.data()), data.size());
    EVP_MD_CTX_free(ctx);
    sig.resize(len);
    return sig;
  }

 private:
  EVP_PKEY* key_;
};

// The stand-in installer: records the arguments it was started with.
const std::string kInstaller =
    "#!/bin/sh\nprintf '[%s]' \"$@\" > \"$(dirname \"$0\")/installer-ran\"\n";

// Each test scripts the server's replies, writes its address to the settings file, shows the
// window and waits for a status or for the window to close. The folder exe plays the program
// folder with the public key, and data holds the settings. Questions the window asks are answered
// by the script, which clicks the button named in answer and counts them in questions.
class AboutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TestPki::Get().ok) << "openssl could not make the test certificates";
    SetLanguage(ulEnglish);
    // The key goes into the folder that Show() passes as the program folder, before a window
    // exists that could look for it.
    ASSERT_TRUE(key.WritePublic(exe.file(kUpdateKeyFile)));
    msg = std::make_unique<TFormMsgDialog>();
    FormMsgDialog = msg.get();
    script.formAction = [this](QDialog& form) {
      ++questions;
      // Only a visible button with exactly this text is clicked; if there is none, the test fails
      // with the text it looked for.
      for (QPushButton* b : form.findChildren<QPushButton*>())
        if (b->isVisible() && b->text() == answer) return b->click();
      ADD_FAILURE() << "no button " << answer.toStdString();
    };
  }
  void TearDown() override {
    // The window goes first, while the message dialog it may use is still there; the global
    // pointer is cleared before msg itself is destroyed.
    about.reset();
    FormMsgDialog = nullptr;
  }

  // Call this before Show(), since showing the window starts the check.
  void UseServer(const std::string& address) {
    WriteFile(data.file("System.ini"), "[Update]\nServer=" + address + "\n");
  }
  void Show() {
    about = std::make_unique<TFormAbout>(nullptr, exe.path(), data.path());
    // The CA has to be set before show(), or the first request would not trust the test server.
    about->SetCaFile(TestPki::Get().caFile);
    about->show();
  }
  bool WaitStatus(const QString& text) {
    // A hidden label can still hold a text, so it must be both shown and equal.
    return WaitServing(
        [&] { return !about->LabelCheckUpdate->isHidden() && about->LabelCheckUpdate->text() == text; },
        20000);
  }
  // Publishes a newer version and its installer (with this signature).
  void PublishUpdate(const std::string& installer, const std::string* signature) {
    // The server replies in request order, so version, installer and signature are pushed in the
    // order the window fetches them. 50593794 is 0x03040002, read as v3.4.2, one above the
    // installed 50593793, 0x03040001 or v3.4.1.
    server.Push({ScriptedReply::kReply, 200, "50593794", {}});
    server.Push({ScriptedReply::kReply, 200, installer, {}});
    if (signature) server.Push({ScriptedReply::kReply, 200, *signature, {}});
    else server.Push({ScriptedReply::kReply, 404, "", {}});
  }
  // Needs a window, as the folder's path comes from it.
  std::string Temp(const std::string& name) const { return about->TempDir() + "/" + name; }

  TempDir exe, data;
  HttpsServer server;
  SigningKey key;
  std::unique_ptr<TFormMsgDialog> msg;
  std::unique_ptr<TFormAbout> about;
  DialogScript script;
  int questions = 0;
  // Declines by default; a test that wants the installer started sets the other answer before
  // Show().
  QString answer = QString::fromUtf8("否");
};

// A usable number that is not above the installed one settles the check with one request. A reply
// that gives no usable number is asked for again, four requests in all, and then shown as a busy
// server. The -1 case needs a signed comparison: taken as unsigned it would be the newest version
// possible. The long reply is 8 digits and 992 spaces, 1000 bytes, just over the limit.
TEST_F(AboutTest, VersionReplies) {
  struct Case {
    const char* name;
    ScriptedReply reply;  // given to every try
    QString status;
    std::size_t gets;
  } cases[] = {
      {"own version", {ScriptedReply::kReply, 200, "50593793", {}}, kLatest, 1},
      {"own version with a line end", {ScriptedReply::kReply, 200, "50593793\r\n", {}}, kLatest, 1},
      {"older, negative as signed", {ScriptedReply::kReply, 200, "-1", {}}, kLatest, 1},
      {"zero", {ScriptedReply::kReply, 200, "0", {}}, kBusy, 4},
      {"not a number", {ScriptedReply::kReply, 200, "v3.4.2", {}}, kBusy, 4},
      {"missing file", {ScriptedReply::kReply, 404, "", {}}, kBusy, 4},
      {"server error", {ScriptedReply::kReply, 500, "50593794", {}}, kBusy, 4},
      {"over 999 bytes", {ScriptedReply::kReply, 200, "50593793" + std::string(992, ' '), {}},
       kBusy, 4},
      {"connection cut", ScriptedReply::Close(), kBusy, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A server for each case, so that the request count starts at zero.
    HttpsServer s;
    // Enough for all four tries. A fifth would get the server's 404 and show up in the count
    // below.
    for (int i = 0; i < 4; ++i) s.Push(c.reply);
    UseServer(s.Url());
    Show();
    EXPECT_TRUE(WaitStatus(c.status)) << about->LabelCheckUpdate->text().toStdString();
    about->PaintBoxConfirmClick();
    EXPECT_EQ(s.Requests().size(), c.gets);
    for (const auto& r : s.Requests()) {
      EXPECT_EQ(r.method, "GET");
      EXPECT_EQ(r.target, "/Download/Software/VARAdavode3_usb/ver.txt");
      EXPECT_EQ(r.headers.at("accept"),
                "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
      EXPECT_EQ(r.headers.at("user-agent"), "Mozilla/3.0 (compatible; Indy Library)");
      EXPECT_EQ(r.headers.count("cookie"), 0u);
    }
  }
}

// With no settings file the window still goes through its four tries, and looking up the missing
// address must not create the file.
TEST_F(AboutTest, NoServerSetFailsAsABusyServerWithoutWritingASetting) {
  Show();
  EXPECT_TRUE(WaitStatus(kBusy));
  EXPECT_EQ(about->versionTries, 4);
  EXPECT_FALSE(fs::exists(data.file("System.ini")));
}

TEST_F(AboutTest, PlainHttpServerIsRefused) {
  // The port is the HTTPS server's own; the scheme is what the window has to turn down.
  UseServer("http://127.0.0.1:" + std::to_string(server.Port()));
  Show();
  EXPECT_TRUE(WaitStatus(kBusy));
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(AboutTest, NewerVersionShowsItsNumberAndDownloadsWithoutAsking) {
  struct Case {
    const char* published;
    const char* text;
  } cases[] = {
      {"50593794", "发现新版本v3.4.2, 正在更新."},
      // 0x03040101: bits 8 to 15 make it newer, yet are not shown.
      {"50594049", "发现新版本v3.4.1, 正在更新."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.published);
    HttpsServer s;
    s.Push({ScriptedReply::kReply, 200, c.published, {}});
    // The held reply keeps the download under way while the labels are checked.
    s.Push(ScriptedReply::Hold());
    UseServer(s.Url());
    Show();
    ASSERT_TRUE(WaitServing([&] { return !about->LabelUpdate1->isHidden(); }, 20000));
    EXPECT_EQ(about->LabelUpdate1->text(), QString::fromUtf8(c.text));
    EXPECT_FALSE(about->LabelUpdate2->isHidden());
    EXPECT_TRUE(about->LabelCheckUpdate->isHidden());
    // The first request is for the version and the second for the installer; reading entry 1 of
    // the log needs both.
    ASSERT_TRUE(s.WaitForRequests(2));
    EXPECT_EQ(s.Requests()[1].target, "/Download/Software/VARAdavode3_usb/setup.txt");
    EXPECT_EQ(questions, 0);
    about->PaintBoxConfirmClick();
    s.Release();
  }
}

TEST_F(AboutTest, ProgressDotsCountUpToFiveAndStartAgain) {
  server.Push({ScriptedReply::kReply, 200, "50593794", {}});
  server.Push(ScriptedReply::Hold());
  UseServer(server.Url());
  Show();
  ASSERT_TRUE(WaitServing([&] { return !about->LabelUpdate1->isHidden(); }, 20000));
  const QString base = QString::fromUtf8("发现新版本v3.4.2, 正在更新.");
  // The base text already ends in one dot. Five calls add one each, the sixth goes back to the
  // base alone, and the seventh starts again. Calling the slot directly runs no events, so the
  // real timer adds no step in between.
  for (int dots : {1, 2, 3, 4, 5, 0, 1}) {
    about->TimerUpdatingTimer();
    EXPECT_EQ(about->LabelUpdate1->text(), base + QString(dots, '.'));
  }
  about->PaintBoxConfirmClick();
  server.Release();
}

TEST_F(AboutTest, FailedDownloadShowsTheFailureAndAsksNothing) {
  server.Push({ScriptedReply::kReply, 200, "50593794", {}});
  server.Push({ScriptedReply::kReply, 404, "", {}});
  UseServer(server.Url());
  Show();
  EXPECT_TRUE(WaitStatus(kFailed));
  EXPECT_TRUE(about->LabelUpdate1->isHidden());
  // The failure must also stop the dot animation, which would otherwise go on behind the hidden
  // label.
  EXPECT_FALSE(about->TimerUpdating->isActive());
  EXPECT_EQ(questions, 0);
  EXPECT_TRUE(about->isVisible());
}

TEST_F(AboutTest, DecliningClosesWithOkAndKeepsTheDownload) {
  const std::string sig = key.Sign(kInstaller);
  PublishUpdate(kInstaller, &sig);
  UseServer(server.Url());
  Show();
  ASSERT_TRUE(WaitServing([&] { return about->isHidden(); }, 20000));
  EXPECT_EQ(questions, 1);
  EXPECT_EQ(about->result(), mrOk);
  // The installer is downloaded as setup.txt and becomes setup.exe only after the user agrees, so
  // declining leaves just the first.
  EXPECT_EQ(ReadFile(Temp("setup.txt")), kInstaller);
  EXPECT_FALSE(fs::exists(Temp("setup.exe")));
  struct stat st {};
  ASSERT_EQ(stat(about->TempDir().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(AboutTest, SignedInstallerReplacesAnOlderOneAndRuns) {
  // The folder is there beforehand, open to everyone and with an old installer in it, so the
  // window must both narrow its mode and replace the file.
  fs::create_directories(data.file("temp"));
  fs::permissions(data.file("temp"), fs::perms::all);  // too open: narrowed
  WriteFile(data.file("temp/setup.exe"), "older installer");
  const std::string sig = key.Sign(kInstaller);
  PublishUpdate(kInstaller, &sig);
  UseServer(server.Url());
  answer = QString::fromUtf8("是");
  Show();
  ASSERT_TRUE(WaitServing([&] { return about->isHidden(); }, 20000));
  // Agreeing closes the window with mrCancel, where declining gives mrOk.
  EXPECT_EQ(about->result(), mrCancel);
  EXPECT_EQ(ReadFile(Temp("setup.exe")), kInstaller);
  EXPECT_FALSE(fs::exists(Temp("setup.txt")));
  ASSERT_TRUE(WaitServing([&] { return fs::exists(Temp("installer-ran")); }, 20000));
  // The shell creates the file before printf fills it, so its contents are waited for separately.
  // The text shows one argument, a single space; started without arguments the script would write
  // [] instead.
  EXPECT_TRUE(WaitServing([&] { return ReadFile(Temp("installer-ran")) == "[ ]"; }, 20000));
  struct stat st {};
  ASSERT_EQ(stat(about->TempDir().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(AboutTest, InstallerThatFailsItsCheckNeverRuns) {
  SigningKey other;
  const std::string good = key.Sign(kInstaller);
  const std::string foreign = other.Sign(kInstaller);
  // One more line after signing, so the good signature no longer fits.
  const std::string tampered = kInstaller + "echo more\n";
  struct Case {
    const char* name;
    std::string installer;
    const std::string* signature;  // null: the server has none
    bool keyInstalled;
  } cases[] = {
      {"tampered installer", tampered, &good, true},
      {"missing signature", kInstaller, nullptr, true},
      {"signed by another key", kInstaller, &foreign, true},
      {"no public key beside the program", kInstaller, &good, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh data folder and server for each case, so no file or reply carries over.
    TempDir d;
    HttpsServer s;
    s.Push({ScriptedReply::kReply, 200, "50593794", {}});
    s.Push({ScriptedReply::kReply, 200, c.installer, {}});
    // Without a signature the script ends here, and the third request gets the server's 404.
    if (c.signature) s.Push({ScriptedReply::kReply, 200, *c.signature, {}});
    WriteFile(d.file("System.ini"), "[Update]\nServer=" + s.Url() + "\n");
    // A signature left from an earlier download must not be used either.
    fs::create_directories(d.file("temp"));
    // This old signature does fit the untouched installer. In the missing signature case the check
    // would pass if the window fell back on it.
    WriteFile(d.file("temp/setup.sig"), good);
    if (!c.keyInstalled) fs::remove(exe.file(kUpdateKeyFile));
    // The answer is yes, so a question asked by mistake would lead to a started installer and be
    // noticed.
    answer = QString::fromUtf8("是");
    about = std::make_unique<TFormAbout>(nullptr, exe.path(), d.path());
    about->SetCaFile(TestPki::Get().caFile);
    about->show();
    EXPECT_TRUE(WaitStatus(kFailed));
    EXPECT_TRUE(about->isVisible());
    EXPECT_FALSE(fs::exists(d.file("temp/setup.exe")));
    EXPECT_FALSE(fs::exists(d.file("temp/installer-ran")));
    about->PaintBoxConfirmClick();
    if (!c.keyInstalled) {
      // The program folder is shared by the cases, so the key taken away is put back.
      ASSERT_TRUE(key.WritePublic(exe.file(kUpdateKeyFile)));
    }
  }
}

TEST_F(AboutTest, ClosingDuringTheDownloadAsksNothing) {
  server.Push({ScriptedReply::kReply, 200, "50593794", {}});
  server.Push(ScriptedReply::Hold());
  UseServer(server.Url());
  Show();
  // The second request shows that the download has begun; closing earlier would only test an
  // interrupted version check.
  ASSERT_TRUE(WaitServing([&] { return server.Requests().size() >= 2; }, 20000));
  about->PaintBoxConfirmClick();
  EXPECT_EQ(about->result(), mrOk);
  EXPECT_FALSE(about->TimerUpdating->isActive());
  // Released after the close, so the late reply meets a window that has already given up.
  server.Release();
  EXPECT_EQ(questions, 0);
  EXPECT_FALSE(fs::exists(Temp("setup.txt")));
}

TEST_F(AboutTest, ShowingAgainChecksAgain) {
  server.Push({ScriptedReply::kReply, 200, "50593793", {}});
  server.Push({ScriptedReply::kReply, 200, "50593793", {}});
  UseServer(server.Url());
  Show();
  ASSERT_TRUE(WaitStatus(kLatest));
  // Closes the window but keeps the object, so the next show() is a second showing of the same
  // one.
  about->PaintBoxConfirmClick();
  about->show();
  // The old result must be gone at once; otherwise the wait below would succeed on the text left
  // from the first check.
  EXPECT_EQ(about->LabelCheckUpdate->text(), QString::fromUtf8("正在检测新版本..."));
  EXPECT_TRUE(WaitStatus(kLatest));
  EXPECT_EQ(server.Requests().size(), 2u);
}

// Built at every start, the window reads its picture only when first shown.
TEST_F(AboutTest, PictureIsReadWhenFirstShown) {
  // The picture is found by name from the working folder, so without this the shown window's
  // picture would be empty too.
  const InProgramFolder folder;
  TFormAbout hidden(nullptr, exe.path(), data.path());
  EXPECT_TRUE(hidden.ImageAbout->pixmap().isNull());
  Show();
  EXPECT_FALSE(about->ImageAbout->pixmap().isNull());
}

TEST_F(AboutTest, VersionLabelAndLayout) {
  Show();
  EXPECT_EQ(about->LabelVersion->text(), QString::fromUtf8("Ravenor Orbivue v3.4.1"));
  EXPECT_TRUE(about->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(about->LabelUpdate2->text(), QString::fromUtf8("此过程可能需要一点时间"));
}

}  // namespace

namespace {

// The About window at the design screen and at twice its size, after a check
// found the installed version: saved for a look.
TEST_F(AboutTest, Screenshots) {
  const InProgramFolder folder;
  const std::string shots = InProgramFolder::Shots();
  for (const ShotSize& c : kShotSizes) {
    SCOPED_TRACE(c.width);
    // The scale has to be set before Show() builds the window.
    UseShotSize(c);
    HttpsServer s;
    s.Push({ScriptedReply::kReply, 200, "50593793", {}});
    UseServer(s.Url());
    Show();
    ASSERT_TRUE(WaitStatus(kLatest));
    // At factor 2 this is 1280 by 896. The sample points below scale the same way, so (20, 430)
    // becomes (40, 860) and hits the same strip.
    EXPECT_EQ(about->size(), QSize(640 * c.factor, 448 * c.factor));
    const QImage shot = about->grab().toImage();
    // The dark band behind the version, the light strip at the foot.
    EXPECT_LT(QColor(shot.pixel(20 * c.factor, 20 * c.factor)).lightness(), 110);
    EXPECT_GT(QColor(shot.pixel(20 * c.factor, 430 * c.factor)).lightness(), 200);
    shot.save(QString::fromStdString(shots + "/about_" + std::to_string(c.width) + ".png"));
    about->PaintBoxConfirmClick();
  }
  // The scale factors are shared by the whole process, so they are worked out again for the tests
  // that follow.
  unsetenv("ORBIVUE_SCREEN");
  InitScaleFactors();
}

}  // namespace
