#pragma once
// TMainForm: the presenter's full-screen main window and its message map.
#include <QWidget>

#include "app/Viewstate.h"
#include "platform/messages/Messages.h"
#include "platform/types/Types.h"

class TFrameThread;

constexpr UINT WM_ACTIVATE_INSTANCE = WM_USER + 13;  // 1037

class TMainForm : public QWidget, public MessageWindow {
  Q_OBJECT
 public:
  explicit TMainForm(QWidget* parent = nullptr);
  ~TMainForm() override;

  void Dispatch(TMessage& message) override;

  void WMActivateInstance(TMessage& message);

  // --- view state and geometry ---
  // Everything here runs on the GUI thread. The frame thread gets the
  // rectangle, the rotation and the layer through its own setters.
 public:
  void SetZoom(float zoom);
  bool ZoomInStep();
  bool ZoomOutStep();
  bool KeyZoomInStep();
  bool KeyZoomOutStep();
  // Zooms about the screen centre to CurrentView.Zoom, keeping the panel's
  // centre covered. An empty source or rectangle leaves the view unchanged.
  void ApplyZoom();
  // Fits the picture to the panel, centres it, then shows it at zoom 0.8.
  void FitView();
  void SetViewLeft(int x);
  void SetViewTop(int y);
  void ScaleActivePenToZoom();
  void ClampViewToPanel();
  void PanView(int x, int y);
  void RotateLiveView(int rotation);
  void RotateStillView(int rotation);
  void ApplyRotationToThread(int rotation);
  void ResetLiveView();
  void SetRenderTarget(QWidget* target, int width, int height);

  void Freeze();
  void Unfreeze();
  bool IsUserFrozen() const { return UserFrozen; }
  // Nested freeze for modes that need a still camera; a user freeze made
  // before the first push survives the nesting.
  void PushFreeze();
  void PopFreeze();
  void HoldFrames();
  void ReleaseFrames();

  // The size of the picture shown, in source pixels (sides swapped for an odd
  // rotation of the live picture).
  TSize GetSourceSize() const;
  // PanelMain fills the window, so the panel's size is the window's client size.
  int PanelWidth() const;
  int PanelHeight() const;

  ViewState CurrentView = InitialLiveView();
  ViewState SavedLiveView;
  CPen* ActivePen = nullptr;                  // borrowed: CurrentView.Pen or a grid or photo layer
  TFrameThread* ActiveFrameThread = nullptr;  // borrowed: the frame thread of CameraType
  int DefaultRotateAngle = 0;
  int DispType = 1;
  bool UserFrozen = false;
  bool FrozenBeforePush = false;
  int FreezeDepth = 0;
  TSize ScreenSizeSeen = CurrentScreenSizeSeen();
  TPoint MouseDownPos{};

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  static ViewState InitialLiveView();
  static TSize CurrentScreenSizeSeen();
  void FormResize();
  void FreezeUsb();
  void FreezeWifi();
  void UnfreezeUsb();
  void UnfreezeWifi();
  bool minimisedSeen_ = false;
  // --- end of view state and geometry ---
};

extern TMainForm* MainForm;
