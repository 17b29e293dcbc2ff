/*
 * Holds each thread's limit and raise in two thread-local integers, which scoped objects change on
 * construction and put back on destruction; the core counts, held cores and thread release go
 * straight to the detail layer.
 */
#include "platform/ml/ModelCallThreads.hpp"

#include <algorithm>

#include "platform/core/ProcessorCores.hpp"
#include "platform/ml/RaisedPriority.hpp"
#include "platform/ml/detail/FreeCores.hpp"
#include "platform/ml/detail/OperatorTeam.hpp"

namespace platform {
namespace {

thread_local int callThreadLimit = 0;
thread_local int callThreadRaise = 0;

}  // namespace

int freeCores() { return runsAboveNormalPriority() ? physicalCores() : idleCores(); }

int idleCores() { return detail::FreeCores::shared().now(); }

int unwantedCores() { return detail::FreeCores::shared().unwantedNow(); }

ModelCallThreadLimit::ModelCallThreadLimit(int threads) : previous_(callThreadLimit) {
  if (threads < 1) return;
  // No limit is stored as 0, which min would pick, so the first limit is taken as it is: 4 inside
  // 2 stays 2.
  callThreadLimit = previous_ > 0 ? std::min(previous_, threads) : threads;
}

ModelCallThreadLimit::~ModelCallThreadLimit() { callThreadLimit = previous_; }

int ModelCallThreadLimit::current() { return callThreadLimit; }

ModelCallThreadRaise::ModelCallThreadRaise(int threads) : previous_(callThreadRaise) {
  // A value below 1 needs no test, since the previous raise is at least 0 and wins.
  callThreadRaise = std::max(previous_, threads);
}

ModelCallThreadRaise::~ModelCallThreadRaise() { callThreadRaise = previous_; }

int ModelCallThreadRaise::current() { return callThreadRaise; }

CoreHeldBeside::CoreHeldBeside(pid_t thread) : thread_(thread) { detail::holdCoreOf(thread_); }

CoreHeldBeside::~CoreHeldBeside() { detail::releaseCoreOf(thread_); }

void releaseOperatorThreads() { detail::releaseOperatorTeam(); }

}  // namespace platform
