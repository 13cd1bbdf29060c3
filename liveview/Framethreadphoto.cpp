// TFrameThread: photos. The request carries its own target and format, so the
// frame thread never reads what the GUI may be changing; the picture is the
// last processed frame (turned, with the effects, without drawings), encoded
// and written by the photo writer while the frame thread goes on.
#include <algorithm>
#include <filesystem>
#include <mutex>
#include <vector>

#include "ui/Mainview.h"
#include "liveview/Framethread.h"
#include "platform/paths/Paths.h"

namespace {

std::string StemOf(const std::string& path) {
  const std::filesystem::path p(path);
  return (p.parent_path() / p.stem()).string();
}

// The results photo writers are reporting right now (one per writer at most).
std::mutex reportedLock;
std::vector<const TPhotoResult*> reported;

// Registers a result for the time of its report.
class ReportingPhoto {
 public:
  explicit ReportingPhoto(const TPhotoResult* result) : result_(result) {
    std::lock_guard lock(reportedLock);
    reported.push_back(result_);
  }
  ~ReportingPhoto() {
    std::lock_guard lock(reportedLock);
    reported.erase(std::remove(reported.begin(), reported.end(), result_), reported.end());
  }
  ReportingPhoto(const ReportingPhoto&) = delete;
  ReportingPhoto& operator=(const ReportingPhoto&) = delete;

 private:
  const TPhotoResult* result_;
};

}  // namespace

TPhotoResult WritePhoto(const QImage& picture, const std::string& target, TPictureFormat format) {
  TPhotoResult result;
  const std::string stem = StemOf(target);
  // A PDF photo keeps its JPEG beside it, and the JPEG is the photo shown.
  const char* ext = format == fmtBmp ? ".bmp" : format == fmtPng ? ".png" : ".jpg";
  result.FailedFile = stem + (format == fmtPdf ? ".pdf" : ext);
  const std::string taken = WritePictureFiles(picture, stem, format, true);
  if (taken.empty()) return result;
  result.Saved = true;
  result.File = taken + ext;
  result.FailedFile.clear();
  return result;
}

void TFrameThread::RequestPhoto(std::uint8_t kind, const std::string& path,
                                TPictureFormat format) {
  if (kind == 0) return;
  std::lock_guard lock(PhotoQueueLock);
  PhotoQueue.push_back(TPhotoRequest{kind, path, format});
  PhotoRequest.store(PhotoQueue.front().Kind);
}

void TFrameThread::SavePendingPhoto() {
  if (PhotoRequest.load() == 0) return;
  // The next photo waits until the last is reported, as it did while this
  // thread wrote photos itself: one held, at most one pending.
  if (PhotoWriter.Busy()) return;
  TPhotoRequest request;
  {
    std::lock_guard lock(PhotoQueueLock);
    if (PhotoQueue.empty()) {
      PhotoRequest.store(0);
      return;
    }
    request = std::move(PhotoQueue.front());
    PhotoQueue.pop_front();
    PhotoRequest.store(PhotoQueue.empty() ? 0 : PhotoQueue.front().Kind);
  }
  // A shared copy: a new frame or a rotation makes a new picture, so this one
  // stays whole while the writer encodes it without the frame lock.
  const QImage picture = GetFrameBitmap();
  if (picture.isNull()) return;
  PhotoWriter.HandOver(request, picture);
}

void TFrameThread::WriteAndReportPhoto(const TPhotoRequest& request, QImage picture) {
  TPhotoResult result = WritePhoto(picture, platform::NativePath(request.Path), request.Format);
  picture = QImage();  // not held through the report (a flash lasts a while)
  TMainView* view = GetMainView();
  if (!view) return;
  ReportingPhoto reporting(&result);
  SendMessage(view->MainWindowHandle(), WM_PHOTO_SAVED, request.Kind,
              reinterpret_cast<LPARAM>(&result));
}

const TPhotoResult* TFrameThread::ReportedPhoto(LPARAM lParam) {
  const auto* result = reinterpret_cast<const TPhotoResult*>(lParam);
  std::lock_guard lock(reportedLock);
  return std::find(reported.begin(), reported.end(), result) != reported.end() ? result
                                                                               : nullptr;
}
