/*
 * Checks the file helpers against a real temporary folder: bounded reading, replacement through a
 * temporary file, and folder creation with a given mode. Failures arrive as PosixError, whose
 * operation names the failed call and whose code is the errno value. The tests also look at what
 * is left on disk afterwards, since a failed call must leave other files as they were.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/core/Error.hpp"
#include "platform/core/Files.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace platform {
namespace {

using testing_support::TemporaryDirectory;

TEST(FilesTest, ReadGivesNulloptForAMissingFileAndTheBytesOtherwise) {
  TemporaryDirectory folder;
  EXPECT_FALSE(files::read(folder / "missing"));
  // The explicit length keeps the zero byte and the b after it; a plain literal would end at the
  // zero.
  testing_support::writeFile(folder / "present", std::string("a\0b", 3));
  EXPECT_EQ(files::read(folder / "present"), std::string("a\0b", 3));
  EXPECT_THROW(files::read(folder.path()), PosixError);  // a folder cannot be read as a file
}

// What stands in a file's place may be no file at all: each is refused at once, without
// waiting for a pipe's writer or reading a device without end.
TEST(FilesTest, ReadRefusesWhatIsNoRegularFileAndWhatIsLargerThanItsBound) {
  TemporaryDirectory folder;
  ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
  // The link leads to a device, so the check has to judge what the link points at, not the link
  // itself.
  std::filesystem::create_symlink("/dev/zero", folder / "endless");
  testing_support::writeFile(folder / "sized", "0123456789");
  const struct {
    const char* file;
    std::size_t maxBytes;
    int code;
  } cases[] = {
      {"pipe", 1 << 20, EINVAL},
      {"endless", 1 << 20, EINVAL},
      {"sized", 9, EFBIG},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    try {
      files::read(folder / c.file, c.maxBytes);
      // Reached only when read returns; without it a missing exception would pass unnoticed.
      ADD_FAILURE() << "read";
    } catch (const PosixError& error) {
      EXPECT_EQ(error.code(), c.code) << error.what();
    }
  }
  // The bound is inclusive: ten bytes pass with a limit of 10 and fail with 9.
  EXPECT_EQ(files::read(folder / "sized", 10), "0123456789");
  EXPECT_FALSE(files::read("/proc/self/cmdline")->empty());  // sized 0, yet it holds bytes
}

TEST(FilesTest, ReplaceAtomicallyLeavesTheOldFileWhenTheRenameFails) {
  TemporaryDirectory folder;
  const auto target = folder / "occupied";
  // A file cannot be renamed over a folder, which makes the last step fail after the temporary has
  // been written.
  std::filesystem::create_directories(target / "child");
  try {
    files::replaceAtomically(target, folder / ".occupied.tmp", "data", 0600);
    FAIL() << "expected a rename failure";
  } catch (const PosixError& error) {
    EXPECT_EQ(error.operation(), "rename");
  }
  EXPECT_TRUE(std::filesystem::is_directory(target / "child"));
  // The temporary was made by this call, so the failure must also clear it away.
  EXPECT_FALSE(std::filesystem::exists(folder / ".occupied.tmp"));
}

// The temporary must be created exclusively. One that already exists belongs to somebody else, so
// it is neither overwritten nor deleted, unlike the call's own temporary after a failed rename.
TEST(FilesTest, ReplaceAtomicallyRefusesAnExistingTemporary) {
  TemporaryDirectory folder;
  testing_support::writeFile(folder / "tmp", "someone else's");
  try {
    files::replaceAtomically(folder / "target", folder / "tmp", "data", 0600);
    FAIL() << "expected an open failure";
  } catch (const PosixError& error) {
    EXPECT_EQ(error.operation(), "open");
    EXPECT_EQ(error.code(), EEXIST);
  }
  EXPECT_EQ(testing_support::readFile(folder / "tmp"), "someone else's");
  EXPECT_FALSE(std::filesystem::exists(folder / "target"));
}

TEST(FilesTest, CreateDirectoriesSetsModesOnlyOnNewFolders) {
  TemporaryDirectory folder;
  std::filesystem::create_directories(folder / "existing");
  std::filesystem::permissions(folder / "existing", std::filesystem::perms(0755));
  // Both missing levels get 0700, not just the last one, while the existing parent keeps its 0755.
  files::createDirectories(folder / "existing" / "a" / "b", 0700);
  EXPECT_EQ(testing_support::permissionsOf(folder / "existing"), 0755u);
  EXPECT_EQ(testing_support::permissionsOf(folder / "existing" / "a"), 0700u);
  EXPECT_EQ(testing_support::permissionsOf(folder / "existing" / "a" / "b"), 0700u);

  testing_support::writeFile(folder / "file", "x");
  EXPECT_THROW(files::createDirectories(folder / "file" / "below", 0700), PosixError);
}

}  // namespace
}  // namespace platform
