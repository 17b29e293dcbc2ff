// Model calls side by side: a window's embedding network on 4 operator threads spent about a
// quarter of its time waiting at its operators' ends, while windows on one thread each, side
// by side, keep every core working (10 minutes of audio 10-15 % sooner on 3 cores).
#pragma once

#include <cstddef>
#include <functional>

namespace rivulet::offline_detail {

// Runs `work(i)` for every i in [0, count) on `workers` threads, the calling one among them,
// each taking the next index as it comes free. With more than one worker, every model call the
// work makes runs on one operator thread. After a failure no further index is handed out; the
// first failure is rethrown once every worker has stopped.
void runOnWorkers(std::size_t count, int workers, const std::function<void(std::size_t)>& work);

}  // namespace rivulet::offline_detail
