/*
 * Claims a lock file from threads, from copied executables and through a path that cannot exist,
 * and checks which of three outcomes each claim gets: acquired, already running or failed.
 * Ownership lasts as long as its holder, so the checks keep or drop holders deliberately and then
 * claim again to see whether the lock came free. The first two checks share one lock file, which
 * works only because the first leaves it unowned. Child processes report their verdict as a first
 * line and hold a won claim until their input is closed, they are killed or their time runs out.
 */
#include "Quedra/selftest/checks/OwnershipChecks.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Quedra/selftest/harness/LowerCase.hpp"
#include "Quedra/selftest/harness/ProbeChild.hpp"
#include "Quedra/selftest/harness/RunFolder.hpp"
#include "Quedra/selftest/harness/SelfTestFailure.hpp"
#include "Quedra/selftest/harness/SelfTestRun.hpp"
#include "Quedra/selftest/harness/ValueText.hpp"
#include "Quedra/system/InstanceOwnership.hpp"

namespace quedra::selftest {
namespace {

namespace fs = std::filesystem;
using Acquisition = InstanceOwnership::Acquisition;

// A child that wins holds the lock until the check closes its input; these only bound the
// hold should the check never get there.
constexpr double kCopyHoldSeconds = 120.0;
constexpr double kHeldCopySeconds = 120.0;
// A child copy starts, claims and reports in far less; beyond this it counts as hung.
constexpr double kChildTimeout = 60.0;

// Tells only how a claim ended. When it is given a temporary, an ownership inside lives to the end
// of the full expression, so a claim written directly into an expect is made and let go in one
// statement.
bool acquired(const Acquisition& outcome) {
  return std::holds_alternative<InstanceOwnership::Acquired>(outcome);
}
bool refused(const Acquisition& outcome) {
  return std::holds_alternative<InstanceOwnership::AlreadyRunning>(outcome);
}

// What the claiming threads report, written under the mutex. Keeping the owners here matters: were
// a winner's ownership dropped when its thread ended, a later thread could win too and the count
// would exceed one.
struct Tally {
  std::mutex mutex;
  std::vector<std::shared_ptr<InstanceOwnership>> owners;
  int refused = 0;
  std::vector<std::string> failures;
};

void checkContention(SelfTestRun& run, const fs::path& lock) {
  Tally tally;
  {
    // A jthread joins in its destructor, so the end of this block waits for all eight claims and
    // the tally can then be read without the lock.
    std::vector<std::jthread> claims;
    for (int i = 0; i < 8; ++i) {
      claims.emplace_back([&] {
        // Claimed before the mutex is taken, so that the threads contend for the lock file and not
        // for the tally.
        auto outcome = InstanceOwnership::acquire(lock);
        const std::lock_guard hold(tally.mutex);
        if (auto* owner = std::get_if<InstanceOwnership::Acquired>(&outcome))
          tally.owners.push_back(owner->ownership);
        else if (refused(outcome))
          ++tally.refused;
        else
          tally.failures.push_back(std::get<InstanceOwnership::Failed>(outcome).message);
      });
    }
  }
  // Reported ahead of the counts, because a claim that failed outright would otherwise show only
  // as a wrong number.
  if (!tally.failures.empty()) {
    std::string messages;
    for (const auto& message : tally.failures) messages += (messages.empty() ? "" : "; ") + message;
    throw SelfTestFailure("Contending launches must evaluate ownership: " + messages);
  }
  expect(tally.owners.size() == 1, "Exactly one contending launch acquires ownership" +
                                       got(static_cast<long long>(tally.owners.size())));
  expect(tally.refused == 7, "Every other contending launch sees an existing owner" + got(tally.refused));
  expect(refused(InstanceOwnership::acquire(lock)),
         "A later launch is refused while an owner holds ownership");
  // Drops the winner's ownership; the claim that follows succeeds only if this gave up the lock.
  tally.owners.clear();
  expect(acquired(InstanceOwnership::acquire(lock)),
         "Ownership is available again after the owner exits normally");
  run.pass("single-instance contention and release");
}

// A copy of the running executable (and the resources beside it) in `elsewhere`.
fs::path installCopy(const fs::path& executable, const fs::path& elsewhere) {
  expect(!executable.empty(), "The self-test must know its own executable to copy it");
  // Keeps the name of the program's own folder: apps/bin/tool copied into x becomes x/bin/tool.
  // copy_file refuses an existing target, so `elsewhere` must not already hold a copy.
  const fs::path copy = elsewhere / executable.parent_path().filename();
  fs::create_directories(copy);
  fs::copy_file(executable, copy / executable.filename());
  const fs::path resources = executable.parent_path() / "resources";
  if (fs::is_directory(resources)) fs::copy(resources, copy / "resources", fs::copy_options::recursive);
  return copy / executable.filename();
}

std::vector<std::string> probeArguments(const fs::path& program, const fs::path& lock, double holdSeconds) {
  return {program.string(), "--ownership-probe", lock.string(), numberText(holdSeconds)};
}

void checkSeparateCopies(SelfTestRun& run, const fs::path& folder, const fs::path& lock) {
  const fs::path program = installCopy(run.application, folder / "Elsewhere");
  // All four children are started before a verdict is read, so their claims can overlap.
  std::vector<std::unique_ptr<ProbeChild>> children;
  for (int i = 0; i < 4; ++i)
    children.push_back(std::make_unique<ProbeChild>(probeArguments(program, lock, kCopyHoldSeconds)));
  // The winner holds until every copy has claimed, however slowly each one starts.
  std::vector<std::string> verdicts;
  for (auto& child : children) verdicts.push_back(child->firstLine(kChildTimeout));
  // Waiting for each exit matters as well as closing the input: the claim after the counts needs
  // the winner's process to be gone, not just told to stop.
  for (auto& child : children) {
    child->closeInput();
    child->waitForExit(kChildTimeout);
  }
  // Compares whole lines, so a child that reports something else, or nothing, adds to neither
  // count and the expected 1 and 3 are not reached.
  const auto count = [&](const std::string& verdict) {
    return std::count(verdicts.begin(), verdicts.end(), verdict);
  };
  expect(count("acquired") == 1,
         "Exactly one separately installed copy acquires ownership, got " + listText(verdicts));
  expect(count("already-owned") == 3,
         "Every other separately installed copy reports an existing owner, got " + listText(verdicts));
  expect(acquired(InstanceOwnership::acquire(lock)),
         "Ownership is available after separately installed copies exit");

  // Shared with the teardown, which kills the child if a check below throws; otherwise it could
  // hold the lock for up to two minutes.
  auto held = std::make_shared<ProbeChild>(probeArguments(program, lock, kHeldCopySeconds));
  run.teardown.add([held] { held->kill(); });
  expect(held->firstLine(kChildTimeout) == "acquired",
         "The held copy must own dictation before it is killed");
  expect(refused(InstanceOwnership::acquire(lock)), "A launch is refused while the held copy owns dictation");
  // Killed with its input still open, so the child does not end in the normal way. The wait comes
  // before the claim, since the lock may stay held until the process has ended.
  held->kill();
  held->waitForExit(kChildTimeout);
  expect(acquired(InstanceOwnership::acquire(lock)),
         "Ownership is available after the owner is killed, with no manual cleanup");
  run.pass("separate-location contention and recovery after normal exit and abrupt termination");
}

// A folder no claim can create: its would-be parent is a regular file, which stops root
// as well as anyone else.
void checkUnusableRecord(SelfTestRun& run, const fs::path& folder) {
  const fs::path blocker = folder / "Unwritable";
  { std::ofstream(blocker) << ""; }
  expect(fs::is_regular_file(blocker), "The unusable-record check must create its blocking file");
  const fs::path unusable = blocker / "instance.lock";
  const auto outcome = InstanceOwnership::acquire(unusable);
  const auto* failed = std::get_if<InstanceOwnership::Failed>(&outcome);
  // Also guards the dereference that follows: there is a message to read only when the outcome is
  // Failed.
  expect(failed != nullptr, "An unusable ownership record must report why ownership is unavailable");
  // The path is looked for exactly as written, the product name in whatever letter case, hence the
  // lowered copy.
  const std::string lower = lowerCase(failed->message);
  expect(failed->message.find(blocker.string()) != std::string::npos &&
             lower.find("quedra") != std::string::npos,
         "The reported reason names the record it could not use: " + failed->message);
  expect(failed->message.find("open Quedra again") != std::string::npos ||
             failed->message.find("Quit") != std::string::npos,
         "The reported reason tells the user what to do: " + failed->message);
  run.pass("unusable ownership record refuses dictation with actionable feedback");
}

}  // namespace

void checkOwnership(SelfTestRun& run) {
  const fs::path folder = RunFolder::scratch(run, "quedra-ownership-");
  fs::create_directories(folder);
  const fs::path lock = folder / "instance.lock";
  checkContention(run, lock);
  checkSeparateCopies(run, folder, lock);
  checkUnusableRecord(run, folder);
}

}  // namespace quedra::selftest
