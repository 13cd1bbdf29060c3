#pragma once
// TFormMFocus: the small half-transparent manual-focus button above the
// palette's Minimise panel. A press shows its pressed look and asks the main
// window to focus the camera (WM_FOCUS_REQUEST); the main window puts it back
// to rest when focusing ends and decides when it is shown. A child of the
// main window that paints only its own pixels at half alpha and takes input
// only on them. GUI thread only.
#include <QWidget>

class TFormMFocus : public QWidget {
 public:
  // Design size of the button (1920 x 1080 screen), and its alpha.
  static constexpr int DesignSize = 64;
  static constexpr int AlphaValue = 128;

  // Creates the button hidden on the main window and runs FormCreate.
  explicit TFormMFocus(QWidget* mainWindow);

  // Scales the button; it is shown only when the main USB camera has a manual
  // focus.
  void FormCreate();
  // Places the button: left = the Minimise panel's height, top = that panel's
  // top - its height - the button's height; stacks it under the palette.
  void FormShow();
  // The press: the pressed look, then WM_FOCUS_REQUEST (0, 0) sent to the
  // main window.
  void ImageMFocusMouseDown();

  // The pressed look (ImageMFocusSel) on or off.
  void ShowPressed(bool pressed);
  bool IsPressed() const { return pressed_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(class QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool pressed_ = false;
};

extern TFormMFocus* FormMFocus;
