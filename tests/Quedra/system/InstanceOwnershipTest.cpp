/*
 * Claims, holds and releases the instance lock within one process. Each claim gives one of three
 * alternatives: Acquired with the ownership, AlreadyRunning, or Failed with a message. The lock
 * lasts as long as some copy of the ownership pointer does, and each test works in a temporary
 * folder of its own.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "Quedra/system/InstanceOwnership.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace quedra {
namespace {

using testing_support::TemporaryDirectory;

TEST(InstanceOwnershipTest, ClaimCreatesTheFolderAndHoldsTheLockUntilReleased) {
  TemporaryDirectory folder;
  const auto lock = folder / "Application Support" / "Quedra" / "instance.lock";
  auto first = InstanceOwnership::acquire(lock);
  ASSERT_TRUE(std::holds_alternative<InstanceOwnership::Acquired>(first));
  // This copy shares the ownership with `first`, so the lock now has two holders.
  const auto owner = std::get<InstanceOwnership::Acquired>(first).ownership;
  EXPECT_EQ(testing_support::permissionsOf(lock), 0600u);
  EXPECT_TRUE(::fcntl(owner->descriptor(), F_GETFD) & FD_CLOEXEC) << "children never inherit the lock";

  // Another open file description of the same file finds the lock taken.
  EXPECT_TRUE(std::holds_alternative<InstanceOwnership::AlreadyRunning>(InstanceOwnership::acquire(lock)));
  // Overwriting the variant drops its reference to the ownership; `owner` still has one, so the
  // next claim must be refused.
  first = InstanceOwnership::AlreadyRunning{};
  EXPECT_TRUE(std::holds_alternative<InstanceOwnership::AlreadyRunning>(InstanceOwnership::acquire(lock)))
      << "still held by `owner`";
}

TEST(InstanceOwnershipTest, ReleasingTheOwnerFreesTheLockAndKeepsTheFile) {
  TemporaryDirectory folder;
  const auto lock = folder / "instance.lock";
  {
    // The claim holds the only reference, so the end of this scope frees the lock.
    auto claim = InstanceOwnership::acquire(lock);
    ASSERT_TRUE(std::holds_alternative<InstanceOwnership::Acquired>(claim));
  }
  EXPECT_TRUE(std::filesystem::exists(lock));
  EXPECT_TRUE(std::holds_alternative<InstanceOwnership::Acquired>(InstanceOwnership::acquire(lock)));
}

TEST(InstanceOwnershipTest, FailuresCarryTheirMessages) {
  TemporaryDirectory folder;
  // A regular file in the folder's place makes creating the folder fail whatever the permissions
  // are, even for root.
  testing_support::writeFile(folder / "Quedra", "a file where the folder belongs");
  const auto blocked = InstanceOwnership::acquire(folder / "Quedra" / "instance.lock");
  ASSERT_TRUE(std::holds_alternative<InstanceOwnership::Failed>(blocked));
  const auto& message = std::get<InstanceOwnership::Failed>(blocked).message;
  // Searching from position 0 matches only at the start; the system's reason, between this prefix
  // and the ending, is left open.
  EXPECT_EQ(message.rfind("Quedra could not prepare " + (folder / "Quedra").string() + ": ", 0), 0u)
      << message;
  EXPECT_TRUE(message.ends_with(". Check that the folder exists and is writable, then open Quedra again."))
      << message;

  // Here the parent folder is fine and the lock path itself is a directory, so the failure comes
  // from opening it.
  std::filesystem::create_directories(folder / "dir.lock");
  const auto unopenable = InstanceOwnership::acquire(folder / "dir.lock");
  ASSERT_TRUE(std::holds_alternative<InstanceOwnership::Failed>(unopenable));
  EXPECT_EQ(std::get<InstanceOwnership::Failed>(unopenable).message,
            "Quedra could not open " + (folder / "dir.lock").string() +
                ": Is a directory. Check that the file is writable, then open Quedra again.");
}

}  // namespace
}  // namespace quedra
