#include "liveview/Photowriterthread.h"

#include <utility>

#include "platform/messages/Messages.h"

TPhotoWriterThread::TPhotoWriterThread(Writer write) : Write(std::move(write)) {}

TPhotoWriterThread::~TPhotoWriterThread() {
  // Held implies started: HandOver resumes before it returns, and nothing
  // terminates this thread but this destructor, so the photo is written.
  WaitServing([this] { return !Held.load(); });
  Stop();
}

bool TPhotoWriterThread::HandOver(const TPhotoRequest& request, const QImage& picture) {
  if (Held.load()) return false;
  // Held before the job is there: the thread may take and end it at once.
  Held.store(true);
  {
    std::lock_guard lock(JobLock);
    Job = TJob{request, picture};
  }
  Resume();
  return true;
}

void TPhotoWriterThread::Execute() {
  while (!Terminated()) {
    std::optional<TJob> job;
    {
      std::lock_guard lock(JobLock);
      job.swap(Job);
    }
    if (!job) {
      // A hand-over between the look and the park leaves a resume behind,
      // and the park returns at once.
      Suspend();
      continue;
    }
    Write(job->Request, std::move(job->Picture));
    job.reset();
    Held.store(false);
  }
}
