// How fast this host reads memory right now, as a reference beside figures that are bound by
// it: a decoder step reads its weights and the window's attention memory at every token, and
// on a shared virtual machine the bandwidth it gets changes from one sitting to the next.
#pragma once

#include <algorithm>
#include <barrier>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

namespace quedra::bench {

// The median time `threads` threads take to read `bytes` once, each its own stretch of a
// buffer that size, over `reads` reads: a buffer larger than the caches comes from memory
// at each read.
inline double medianSecondsToRead(std::size_t bytes, int threads, int reads = 15) {
  const std::size_t words = bytes / sizeof(std::uint64_t);
  std::vector<std::uint64_t> buffer(words, 1);
  std::vector<std::uint64_t> folds(static_cast<std::size_t>(threads));
  const auto readPart = [&](int part) {
    const std::size_t first = words * static_cast<std::size_t>(part) / static_cast<std::size_t>(threads);
    const std::size_t end = words * static_cast<std::size_t>(part + 1) / static_cast<std::size_t>(threads);
    std::uint64_t fold = 0;
    for (std::size_t i = first; i < end; ++i) fold ^= buffer[i];
    folds[static_cast<std::size_t>(part)] ^= fold;
  };
  std::barrier together(threads);
  std::vector<std::jthread> helpers;
  for (int part = 1; part < threads; ++part) {
    helpers.emplace_back([&, part] {
      for (int read = 0; read < reads; ++read) {
        together.arrive_and_wait();
        readPart(part);
        together.arrive_and_wait();
      }
    });
  }
  std::vector<double> seconds;
  for (int read = 0; read < reads; ++read) {
    together.arrive_and_wait();
    const auto start = std::chrono::steady_clock::now();
    readPart(0);
    together.arrive_and_wait();
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  helpers.clear();
  // The folds are kept so that the reads are not optimized away.
  volatile std::uint64_t kept = 0;
  for (const std::uint64_t fold : folds) kept = kept ^ fold;
  std::nth_element(seconds.begin(), seconds.begin() + static_cast<std::ptrdiff_t>(seconds.size() / 2),
                   seconds.end());
  return seconds[seconds.size() / 2];
}

}  // namespace quedra::bench
