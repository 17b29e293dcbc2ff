// Work in pieces that the operator threads take one at a time, each thread the next piece as
// it finishes its last, instead of a fixed share each: beside busy processes a thread that
// loses its core for a while then holds up no one's share but its own.
#pragma once

#include <ATen/Parallel.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "platform/ml/detail/OperatorTeam.hpp"

namespace platform::detail {

// The operator threads worth waking for `pieces` pieces of `pieceWork` multiply-adds each: at
// most the calling thread's count, each with kLeastThreadShare of the work at least.
inline std::int64_t threadsForPieces(std::int64_t pieces, std::int64_t pieceWork) {
  const std::int64_t least = leastPiecesPerThread(pieceWork);
  return std::clamp<std::int64_t>((pieces + least - 1) / least, 1, at::get_num_threads());
}

// `work(piece, thread)` for every piece of [0, pieces), on `threads` operator threads
// (`thread` in [0, threads): what each may keep of its own, made beforehand).
template <typename Work>
void takePieces(std::int64_t pieces, std::int64_t threads, const Work& work) {
  std::atomic<std::int64_t> next{0};
  at::parallel_for(0, threads, 1, [&](std::int64_t thread, std::int64_t) {
    for (std::int64_t piece = next++; piece < pieces; piece = next++) work(piece, thread);
  });
}

}  // namespace platform::detail
