#pragma once
// The drawing save: the picture on screen with its strokes, written in the
// chosen picture format off the GUI thread.
#include <QImage>

#include <string>

#include "documents/Jpeg2xxx.h"
#include "liveview/Photowriterthread.h"
#include "platform/types/Types.h"

class TMainForm;
class CPen;

// What became of a drawing: the file written (native path, with the
// extension of its format), or the file that could not be written.
struct TDrawSaveResult {
  bool Saved = false;
  std::string File;
  std::string FailedFile;
};

// The picture rectangle of a view: the same centre, half-sides
// trunc(side / zoom) / 2 (the quotient in single precision).
TRect UnzoomedRect(const TRect& view, float zoom);

// Composes the drawing: the picture at its own size at the unzoomed view
// rectangle, the strokes (copied, taken to zoom 1 about the view's centre)
// over it, on a transparent ground that grows to take in strokes beyond the
// picture. Null when the result cannot be allocated.
QImage ComposeDrawing(const QImage* picture, const CPen* strokes, const TRect& view, float zoom,
                      int panelWidth, int panelHeight);

// Writes a composed drawing for `target` (a ".jpg" path) in `format`
// (transparent parts black) under a free name (target's stem, or stem_1,
// stem_2 ...), whole or not at all. A PDF is written alone. Nothing is left
// behind on failure. Any thread.
TDrawSaveResult WriteDrawing(const QImage& drawing, const std::string& target, TPictureFormat format);

// The main window's drawing save: the still picture shown, else the current
// frame, with the view's strokes, composed under the frame lock of the active
// frame thread, then handed to `writer` (once it has written the last
// drawing) to be written to form.DrawPath in form.PictureFormat on its own
// thread, which reports the result. GUI thread.
void SaveAnnotatedView(TMainForm& form, TPhotoWriterThread& writer);
