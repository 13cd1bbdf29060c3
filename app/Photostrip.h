#pragma once
// TPhotoStrip: the photo strip, a side panel of the main window collecting up
// to 50 pictures (stored photos and imported files), each a numbered
// thumbnail with its own view and layer. A thumbnail click shows the picture
// over the whole video area instead of the live camera; with the compare
// grid open it puts the picture into a grid cell or takes it out. The strip
// also carries the main window's part of opening and closing the compare
// grid and of showing one grid cell alone.
//
// GUI thread only. Changes of what the frame thread draws (the still
// picture, the view, the layer, the grid's cells, the items themselves) are
// made under the active frame thread's lock, then CompareLock; no message
// box, hint or nested loop runs while either is held.
#include <QObject>
#include <QPixmap>

#include <memory>
#include <string>
#include <vector>

#include "liveview/Photoitem.h"
#include "liveview/Stripcommands.h"
#include "liveview/Viewstate.h"

class QLabel;
class QWidget;
class TMainForm;
class TFrameThread;

class TPhotoStrip : public QObject, public TStripCommands {
  Q_OBJECT
 public:
  // Builds the strip's controls on the form, hidden, lays them out by the
  // palette's places and registers the strip's commands.
  explicit TPhotoStrip(TMainForm& form);
  ~TPhotoStrip() override;

  // What became of one picture file.
  enum TAddResult { arAdded, arFull, arMissing, arUnreadable };

  // --- TStripCommands ---
  void LayoutPhotoPanel() override;
  void ShowPhotoPanel() override;
  void HidePhotoPanel() override;
  void CompareOn() override;
  void CompareOff() override;
  void MaximiseCompareCell() override;
  void ReturnToCompareGrid() override;
  bool RotateCompareCell() override;
  bool ZoomCompareCell(bool in) override;
  bool RefitCompareCell() override;
  void ReturnToLiveView() override;

  // The compare grid's own part of opening (the grid with two cells, its
  // layer the active one, a shown picture back to live first) and of closing
  // (a lone cell's view back into its photo, the live view and its layer
  // back, the grid freed), both under the frame lock. The palette runs the
  // rest of its Compare button around them; CompareOn and CompareOff run
  // the whole.
  void OpenCompareGrid();
  void CloseCompareGrid();
  // Pointer input on the grid with the move tool: a press on the maximise
  // or back-to-grid icon (true when it was one), selecting and dragging a
  // cell's picture, panning a lone cell like the live view.
  bool CompareButtonsDown(int x, int y);
  void CompareMouseDown(int x, int y);
  void CompareMouseMove(int x, int y);
  void CompareMouseUp();

  // A stored photo (its full path): added, laid out, and the strip opened.
  // A picture that cannot be read is reported by name.
  void AddSavedPhoto(const std::string& path);
  // The compare grid exists / shows its cells (no cell alone).
  bool CompareGridExists() const;
  bool IsCompareGrid() const;
  // Frees the grid and every item as the main window closes.
  void FreeAtClose();

  void LayoutPhotoStripGuide();
  void ShowPhotoStripGuide();
  void HidePhotoStripGuide();
  // The local-files button: asks for files and adds them in order; the first
  // that is no usable picture is reported and ends the import.
  void ImgLocalClick();
  TAddResult AddPhotoItem(const std::string& path);
  void LayoutPhotoItems();
  void HidePhotoItemMarks();
  void ImgPhotoItemClick(int index);
  void ImgPhotoItemFrameClick();
  void SelectPhotoItem(int index);
  // The view copies: strokes copied into the target's own layer, then the
  // rectangle, rotation and zoom.
  void SaveLiveViewState();
  void RestoreLiveViewState();
  void LoadViewState(const ViewState& view);
  void StoreViewState(ViewState& view);
  void TogglePhotoItemCompare(int index);
  bool AddPhotoItemToCompare(PhotoItem* item);
  void RemovePhotoItemFromCompare(PhotoItem* item);
  void ImgPhotoItemCloseClick(int index);
  void ClosePhotoItem(int index);
  void ClosePhotoItemInCompare(int index);
  void RemovePhotoItem(int index);
  // Drag scrolling: y in the pressed control's coordinates.
  void ImgPhotoItemMouseDown(QWidget* control, int y);
  void ImgPhotoItemMouseMove(QWidget* control, int y);
  void ScrollPhotoItems(int dy);
  void FreePhotoItemBitmaps();
  void FreePhotoItemBitmap(PhotoItem* item);
  void FreePhotoItemPenBitmaps();
  void FreePhotoItemPenBitmap(PhotoItem* item);

  int PhotoItemCount() const { return static_cast<int>(Items.size()); }
  PhotoItem* Item(int index) const;
  int IndexOf(const QObject* control) const;

  // --- controls (children of the main window) ---
  QWidget* PanelToolPhotoList = nullptr;
  QLabel* ImgToolPhotoListBack = nullptr;
  QLabel* ImgLocalFrame = nullptr;
  QLabel* ImgLocal = nullptr;
  QLabel* ImgLocalSel = nullptr;
  QLabel* LabelLocal = nullptr;
  QWidget* PanelBackPhotoList = nullptr;
  QLabel* ImgPhotoItemFrame = nullptr;
  QLabel* LabelPhotoItemFrame = nullptr;
  QLabel* LabelPhotoListGuide1_1 = nullptr;
  QLabel* LabelPhotoListGuide1_2 = nullptr;
  QLabel* LabelPhotoListGuide2_1 = nullptr;
  QLabel* LabelPhotoListGuide2_2 = nullptr;
  QLabel* ImgPhotoListGuideArrow = nullptr;

  int SelectedPhoto = -1;
  bool StripDragged = false;
  bool CompareCellDrag = false;  // the press started on the selected cell

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLabel* NewImage(QWidget* parent, const QPixmap& picture, QSize size);
  // A control whose picture is read by LoadPictures.
  QLabel* NewImage(QWidget* parent, const char* pictureName, QSize size);
  // Reads the strip's pictures once, before it first shows or gains an item:
  // a hidden strip costs no start-up time.
  void LoadPictures();
  void BuildControls();
  void OpenStrip();
  void RenumberItems();
  void ReportUnreadable(const std::string& path);
  void PlaceItemFrame(const PhotoItem& item);
  void RequestRepaint();
  void LocalPressed(bool pressed);
  TFrameThread* FrameThread() const;

  TMainForm& form_;  // borrowed: the window the strip belongs to
  // Stable addresses: the frame thread and the grid's cells point at items.
  std::vector<std::unique_ptr<PhotoItem>> Items;
  int pressY_ = 0;  // the press and the last pointer position of a drag
  int lastY_ = 0;

  // Sizes of the item templates, scaled to the screen.
  QSize thumbSize_, numberSize_, markSize_, closeSize_;
  int thumbLeft_ = 0, numberLeft_ = 0;
  QPixmap itemFramePicture_, markPicture_, closePicture_, closeSelPicture_;
  std::vector<std::pair<QLabel*, const char*>> pendingPictures_;
  bool picturesLoaded_ = false;
};
