// The end of the program reaches modal dialogs and message boxes that are up.
#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "platform/dialogs/Dialogs.h"
#include "platform/signals/TermSignal.h"

namespace {

// Run in a child process of its own: the end of the dialogs is for good.
TEST(EndModalDialogsDeathTest, TerminateSignalEndsTheBoxThatIsUpAndEveryLaterOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        platform::OnTerminateSignal([] { platform::EndModalDialogs(); });
        // Raised from inside the box's own modal loop, once it runs.
        QTimer::singleShot(0, [] { raise(SIGTERM); });
        const int first = platform::MessageBox(nullptr, "Unable to write to /opt/x/System.ini",
                                               "Video", platform::MB_OK);
        QDialog form;
        const int second = platform::ShowModal(&form);
        const bool ended = platform::ModalDialogsEnded() && !form.isVisible();
        std::exit(first == platform::IDCANCEL && second == platform::IDCANCEL && ended ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
