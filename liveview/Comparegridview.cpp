/*
 * Holds one process-wide pointer, atomically written and read, without owning the grid.
 */
#include "liveview/Comparegridview.h"

#include <atomic>

namespace {
std::atomic<TCompareGridView*> shown{nullptr};
}

TCompareGridView* GetCompareGridView() { return shown.load(); }

void SetCompareGridView(TCompareGridView* grid) { shown.store(grid); }
