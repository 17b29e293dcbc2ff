#include "Quedra/selftest/SelfTestRunner.hpp"

#include <exception>
#include <optional>

#include "Quedra/selftest/AudioPathMode.hpp"
#include "Quedra/selftest/harness/CheckState.hpp"
#include "Quedra/selftest/harness/Preconditions.hpp"
#include "Quedra/selftest/harness/RunFolder.hpp"
#include "Quedra/selftest/harness/SelfTestFailure.hpp"
#include "Quedra/selftest/harness/UserStateGuard.hpp"

namespace quedra::selftest {
namespace {

// Runs `step`; a thrown error becomes the run's one "FAIL: " line.
template <typename Step>
int guarded(std::ostream& err, Step&& step) {
  try {
    step();
    return 0;
  } catch (const std::exception& error) {
    err << SelfTestRunner::failureLine(error.what());
  } catch (...) {
    err << SelfTestRunner::failureLine("an unknown error ended the run");
  }
  err.flush();
  return 1;
}

void runEach(const std::vector<CheckGroup>& groups, SelfTestRun& run) {
  checkPreconditions();
  // Each check starts from the state the run began with (the saved vocabulary's rules
  // installed), whatever the checks before it changed.
  const auto state = CheckState::take();
  state.restore();
  for (const auto& group : groups) {
    // Also after a failure: a test that runs several runs in one process starts each from
    // the same state.
    struct Restore {
      const CheckState& state;
      ~Restore() { state.restore(); }
    } restore{state};
    group.run(run);
  }
}

}  // namespace

std::string SelfTestRunner::failureLine(const std::string& message) {
  std::string line = "FAIL: ";
  for (const char c : message) {
    if (c == '\n')
      line += "\\n";
    else if (c == '\r')
      line += "\\r";
    else
      line += c;
  }
  return line + '\n';
}

int SelfTestRunner::runGroups(const std::vector<CheckGroup>& groups, SelfTestRun& run, std::ostream& err) {
  const int status = guarded(err, [&] { runEach(groups, run); });
  run.teardown.run();
  return status;
}

int SelfTestRunner::run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                        ApplicationShell* shell) {
  // A run that was killed left its folder; it goes before this run makes its own.
  RunFolder::removeLeftovers();
  if (const auto missing = AudioPathMode::unreadableAudioFile(arguments)) {
    err << failureLine("The audio file to transcribe must exist and be readable, got '" + *missing + "'");
    err.flush();
    return 1;
  }
  std::optional<UserStateGuard> guard;
  if (guarded(err, [&] { guard = UserStateGuard::begin(); }) != 0) {
    RunFolder::remove();
    return 1;
  }
  SelfTestRun run(out);
  run.shell = shell;
  const int status = guarded(err, [&] {
    runEach(checkGroups(), run);
    // Before the teardown: a clean-up must not hide a change to the user's files.
    guard->compare(out);
    AudioPathMode::runRequested(arguments, run);
  });
  run.teardown.run();
  RunFolder::remove();
  return status;
}

}  // namespace quedra::selftest
