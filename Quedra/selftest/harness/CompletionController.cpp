/*
 * Creates the run's shared test controller on the first call, records it in the run and returns
 * that same one afterwards.
 */
#include "Quedra/selftest/harness/CompletionController.hpp"

#include "Quedra/selftest/harness/SelfTestRun.hpp"

namespace quedra::selftest {

TestController& completionController(SelfTestRun& run) {
  if (!run.completion) {
    run.completion = std::make_shared<TestController>(run);
    run.completionController = run.completion->controller;
  }
  return *run.completion;
}

}  // namespace quedra::selftest
