#pragma once
// TPhotoWriterThread: writes a frame thread's photos on a thread of its own,
// so the live picture does not wait for the JPEG encoder and the disk. It
// holds one photo at a time: the frame thread hands over the next only once
// the last has been written and reported, so photos keep the order they were
// requested in and a request made meanwhile stays pending.
#include <QImage>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "documents/Jpeg2xxx.h"
#include "platform/thread/Thread.h"

// One photo to take: the kind, the file it goes to (a path ending in ".jpg",
// written with backslashes or slashes) and the picture format, all fixed when
// the request is made.
struct TPhotoRequest {
  std::uint8_t Kind = 0;
  std::string Path;
  TPictureFormat Format = fmtJpg;
};

class TPhotoWriterThread : public platform::TThread {
 public:
  // write(request, picture) writes one photo and reports it; it runs on this
  // thread and may let the picture go once it is written. The thread itself
  // starts with the first photo handed over.
  using Writer = std::function<void(const TPhotoRequest&, QImage picture)>;
  explicit TPhotoWriterThread(Writer write);
  // Writes and reports the photo still held before the thread ends, serving
  // the calling thread's incoming sends meanwhile (the report may go to a
  // window of the calling thread).
  ~TPhotoWriterThread() override;

  // Takes the photo when none is held and starts writing it; false, and
  // nothing taken, while the last one is not yet reported. The picture is a
  // shared copy that nobody paints into afterwards. One calling thread only
  // (the frame thread).
  bool HandOver(const TPhotoRequest& request, const QImage& picture);
  // True from a hand-over until its photo has been reported. Any thread.
  bool Busy() const { return Held.load(); }

 protected:
  void Execute() override;

 private:
  struct TJob {
    TPhotoRequest Request;
    QImage Picture;
  };

  const Writer Write;
  std::mutex JobLock;  // guards Job
  std::optional<TJob> Job;
  // Set by HandOver, cleared by this thread once the photo is reported.
  std::atomic<bool> Held{false};
};
