// The CPU time (user plus system) the whole process has used so far, in seconds.
// Thread-safe.
#pragma once

namespace quedra::LivePreviewBench {

double cpuSeconds();

}  // namespace quedra::LivePreviewBench
