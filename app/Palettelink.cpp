// The answers of an absent palette that act on the main window itself.
#include "app/Palettelink.h"

#include "app/Main.h"
#include "app/Mainlinks.h"

void TNoPalette::LeaveBlackboardMode() { form_.BlackboardRegionMode = false; }

void TNoPalette::Minimize() { form_.showMinimized(); }

// An open compare grid takes the turn for its selected cell. Otherwise the next quarter is
// computed from the view, so 3 wraps to 0, and goes to the still picture or an open camera; with
// neither, nothing turns.
void TNoPalette::Rotate() {
  if (form_.Links().Photos().IsCompareGrid()) {
    form_.Links().Photos().CompareRotateSelected();
    return;
  }
  const bool still = form_.ActiveFrameThread && form_.ActiveFrameThread->HasPicture();
  if (!still && !form_.IsCameraOpen()) return;
  const int r = (form_.CurrentView.Rotation + 1) % 4;
  if (still) form_.RotateStillView(r);
  else form_.RotateLiveView(r);
}

void TNoPalette::EnableLiveOnlyButtons() { form_.UpdateFocusButton(); }

void TNoPalette::DisableLiveOnlyButtons() { form_.Links().Photos().ShowFocusButton(false); }
