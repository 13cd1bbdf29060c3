/*
 * Makes the stored call at most once; the busy flag drops even when termination or an empty call
 * skips it.
 */
#include "camera/Functhread.h"

FuncThread::FuncThread(int function, int session, std::function<void(int)> call)
    : Function(function), Session(session), Call(std::move(call)) {
  Resume();
}

FuncThread::~FuncThread() { Stop(); }

void FuncThread::Execute() {
  if (!Terminated() && Function == StopSession && Call) Call(Session);
  Busy.store(false);
}
