#pragma once
// Lets the dialogs service show its real boxes and pickers, on the screen the
// test runs on, instead of answering them. Each one is handed to `look` once
// it is up, then closed as with its close box.
#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <functional>
#include <optional>

#include "platform/dialogs/Dialogs.h"

class RealDialogs {
 public:
  using Look = std::function<void(QDialog& shown)>;

  explicit RealDialogs(Look look) : look_(std::move(look)) {
    platform::SetDialogHandler(
        [](const platform::DialogRequest&) -> std::optional<platform::DialogAnswer> {
          return std::nullopt;
        });
    // Polls from inside the dialog's own modal loop until it is up.
    poll_.setInterval(5);
    QObject::connect(&poll_, &QTimer::timeout, [this] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!dialog || !dialog->isVisible()) return;
      ++shown;
      QApplication::processEvents();
      look_(*dialog);
      dialog->reject();
    });
    poll_.start();
  }
  ~RealDialogs() { platform::SetDialogHandler(nullptr); }
  RealDialogs(const RealDialogs&) = delete;
  RealDialogs& operator=(const RealDialogs&) = delete;

  int shown = 0;  // dialogs seen up so far

 private:
  Look look_;
  QTimer poll_;
};
