#pragma once
// TMainPointer: the main window's pointer input on the video panel: panning,
// pen strokes with their live drawing on the palette's overlay, erasing, the
// spotlight and scan overlay buttons, the compare cells, blackboard regions
// and the mouse wheel. The video panel's own mouse events come through an
// event filter; the palette hands over the presses that land on it outside
// its controls, with the same coordinates. GUI thread only.
#include <QObject>

#include <functional>
#include <memory>

#include "liveview/Cpen.h"
#include "platform/types/Types.h"

class TMainForm;
class TFormCanvas;
class TCanvasImage;

class TMainPointer : public QObject {
  Q_OBJECT
 public:
  TMainPointer(TMainForm& main, TFormCanvas& canvas);
  ~TMainPointer() override;

  void PanelMainMouseDown(Qt::MouseButton button, Qt::MouseButtons shift, int x, int y);
  void PanelMainMouseMove(Qt::MouseButtons shift, int x, int y);
  void PanelMainMouseUp(Qt::MouseButton button, Qt::MouseButtons shift, int x, int y);
  void ViewMouseDown(Qt::MouseButton button, Qt::MouseButtons shift, int x, int y);
  void ViewMouseMove(Qt::MouseButtons shift, int x, int y);
  void ViewMouseUp(Qt::MouseButton button, int x, int y);
  // Wheel up zooms in, down zooms out.
  void FormMouseWheel(bool up);

  void BeginStroke(int x, int y);
  void ContinueStroke(int x, int y);
  void EndStroke();
  void DrawLiveStroke();
  void BeginErase(int x, int y);
  void ContinueErase(int x, int y);
  void EndErase();

  // The cursor of the video panel: a cross in blackboard-region mode.
  void UpdateViewCursor();

  // Blackboard writing takes the panel's events while its region mode is on
  // (press, move, release with the buttons held and the point). Unset:
  // they go to blackboard writing through the main window's forms link.
  std::function<void(Qt::MouseButtons shift, int x, int y)> BeginRegion, DragRegion, EndRegion;
  // The compare grid's pointer handling with the move tool, and its two
  // icons. Unset: no grid.
  std::function<bool(int x, int y)> CompareButtonsDown;  // true: the press was an icon
  std::function<void(int x, int y)> CompareMouseDown, CompareMouseMove;
  std::function<void()> CompareMouseUp;
  std::function<bool()> CompareZoomSelected[2];  // [0] out, [1] in; true when changed

  bool PointerDown = false;
  std::unique_ptr<PenStroke> CurrentStroke;
  int LiveDrawnIndex = 0;
  TCanvasImage* EraserImage = nullptr;  // borrowed: one of the palette's eraser pictures
  bool SpotlightDragging = false;
  TPoint LastMousePos{};

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TMainForm& main_;       // borrowed
  TFormCanvas& canvas_;   // borrowed: owns this
};
