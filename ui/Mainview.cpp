/*
 * Shares the registered window pointer across threads through one atomic.
 */
#include "ui/Mainview.h"

#include <atomic>

namespace {
std::atomic<TMainView*> registered{nullptr};
}

TMainView* GetMainView() { return registered.load(); }

void SetMainView(TMainView* view) { registered.store(view); }
