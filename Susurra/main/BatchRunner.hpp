// Runs one job per input on worker threads in consecutive batches of a bounded size and
// keeps the outcomes in input order. The caller blocks until every job has ended; each
// batch starts only after every job of the previous one has finished. Stateless;
// thread-safe as long as the job is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "Susurra/main/TranscriptionOutcome.hpp"

namespace susurra::BatchRunner {

// Inputs per batch for a largest worker count: 0 puts every input into one batch, and a
// negative count is taken as 1 so that no input is ever skipped.
std::size_t batchSize(std::int64_t workers, std::size_t inputCount);

// Calls `job(index)` for every index below `count`, `batchSize(workers, count)` at a time,
// each on its own thread. An exception that escapes a job becomes that index's failure.
// Returns exactly `count` outcomes, in index order.
std::vector<TranscriptionOutcome> run(std::size_t count, std::int64_t workers,
                                      const std::function<TranscriptionOutcome(std::size_t)>& job);

}  // namespace susurra::BatchRunner
