#pragma once
// TBlackboard: blackboard writing. The user drags a region over the video
// panel while a green frame and its size follow the pointer; once confirmed,
// the region is saved as "bmtemp.bmp" in the program's data folder, the
// presenter steps aside (cameras frozen, windows hidden) and the
// blackboard-writing program "Slatework.exe" is started from the program
// folder with the data folder as its working folder. WM_BLACKBOARD_DONE from
// that program (the main window's handler) brings the presenter back; so
// does the program ending without it, or failing to start. GUI thread.
#include <QColor>
#include <QImage>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <string>

#include "platform/types/Types.h"

class QWidget;
class TMainForm;

namespace platform {
class TChildProcess;
}

// What region selection needs of the tool palette: its see-through overlay
// and the region-size label PanelBMWidth. MakePaletteRegionCanvas gives the
// real palette's; tests hand in their own. The palette is a child window of
// the main window, so it hides and comes back with it.
class TRegionCanvas {
 public:
  virtual ~TRegionCanvas() = default;
  // The canvas's rectangle operation on the overlay, in panel pixels: a
  // one-pixel solid outline from (x1, y1) to (x2, y2) in pen, the inside
  // left see-through.
  virtual void Rectangle(int x1, int y1, int x2, int y2, QColor pen) = 0;
  // The overlay's see-through colour; drawing a frame in it erases the frame.
  virtual QColor TransparentColor() const = 0;
  // The label's panel (placed and shown; null when there is none) and its text.
  virtual QWidget* SizePanel() = 0;
  virtual void SetSizeText(const QString& text) = 0;
};

class TFormCanvas;
// The tool palette's overlay and label (borrowed; the palette outlives it).
std::unique_ptr<TRegionCanvas> MakePaletteRegionCanvas(TFormCanvas& palette);

// The frame's colour.
inline const QColor kRegionFrameColor{0, 128, 0};
// Files beside the programs: the region handed over, and the program.
constexpr char kRegionFileName[] = "bmtemp.bmp";
constexpr char kSlateworkProgram[] = "Slatework.exe";
// How often the presenter looks whether the started program has ended.
constexpr int kSlateworkWatchMs = 500;

class TBlackboard {
 public:
  // main: the main window (borrowed, outlives this object).
  explicit TBlackboard(TMainForm& main);
  ~TBlackboard();
  TBlackboard(const TBlackboard&) = delete;
  TBlackboard& operator=(const TBlackboard&) = delete;

  // The palette's overlay and label (null: none).
  void SetCanvas(std::unique_ptr<TRegionCanvas> canvas);

  // The video panel's cursor: the cross while region mode is on.
  void UpdateViewCursor();
  // Region mode on, cross cursor, no frame drawn yet (as the palette's Board
  // button does).
  void EnterRegionMode();
  // Press, move and release on the video panel in region mode (panel
  // pixels); leftHeld: the left button is held during the move.
  void BeginRegion(int x, int y);
  void DragRegion(int x, int y, bool leftHeld);
  void EndRegion(int x, int y);
  void DrawRegionFrame(int x, int y, bool draw);
  // Writes the panel's pixels in [left, right) x [top, bottom) to the region
  // file. False when the file could not be written.
  bool CaptureRegion(int left, int top, int right, int bottom);
  // Starts the program unless one is kept. False when it could not be started.
  bool StartSlatework();
  // Ends the kept program (if any) and forgets it.
  void StopSlatework();
  // One look at the kept program: when it has ended on its own, the
  // presenter comes back as if it had reported done. The watch timer calls
  // it; tests call it in place of the clock.
  void WatchSlatework();
  bool SlateworkKept() const { return slateworkProcess_ != nullptr; }
  TPoint LastMousePos() const { return lastMousePos_; }
  std::string RegionFilePath() const;

 private:
  void ComeBack();

  TMainForm& main_;                  // borrowed
  std::unique_ptr<TRegionCanvas> canvas_;
  TPoint lastMousePos_{-1, -1};
  std::unique_ptr<platform::TChildProcess> slateworkProcess_;
  QPointer<QTimer> watch_;  // a child of the main window
};

// Writes a 24-bit bottom-up BMP of the picture (rows padded to 4 bytes, no
// colour table). False when the file could not be written.
bool WriteBmp24(const std::string& path, const QImage& picture);

extern TBlackboard* Blackboard;
