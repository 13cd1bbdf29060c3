#pragma once
// Cross-process side of the window messages: every process with a top-level
// window listens on "win-<pid>.sock" in the per-user runtime folder and answers
// finds and sends from processes of the same user. Used by Messages.cpp only.
#include <cstdint>
#include <sys/types.h>

#include "platform/messages/Messages.h"

namespace platform {

// Starts the listener of this process once. Any thread.
void StartRemoteListener();
// Stops it, answers what is under way, and removes the socket. Any thread;
// on the GUI thread it serves incoming sends while it waits.
void StopRemoteListener();

// Sends (or posts) to window `id` of process `pid`. False when the process or
// window is gone, on time-out (timeoutMs >= 0) or on a broken reply.
bool RemoteSend(pid_t pid, std::uint32_t id, UINT msg, WPARAM w, LPARAM l, bool post,
                int timeoutMs, LRESULT* result);

// Looks for a top-level window in the other processes. Returns the owning pid
// (and *id), or 0.
pid_t RemoteFind(const char* className, const char* caption, std::uint32_t* id);

bool RemoteProcessAlive(pid_t pid);

// True while window `id` of process `pid` exists.
bool RemoteWindowExists(pid_t pid, std::uint32_t id);

// This process's top-level window matching class and caption (null: any).
HWND FindLocalWindow(const char* className, const char* caption);

}  // namespace platform
