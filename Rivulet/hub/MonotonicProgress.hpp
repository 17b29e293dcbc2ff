// Wraps a progress handler so that the fractions it receives never go down, whatever order
// the reports of one operation arrive in (a retried file starting over, a re-download after
// a failed load). Thread-safe; the wrapped handler is called under a lock, one report at a
// time.
#pragma once

#include "Rivulet/hub/DownloadProgress.hpp"

namespace rivulet {

// An empty handler stays empty.
ProgressHandler monotonicProgress(ProgressHandler handler);

}  // namespace rivulet
