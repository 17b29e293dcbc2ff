/*
 * Runs the owner-only file against real scratch folders and checks contents, permission bits and
 * leftover names after each operation. The cases cover replacing, creating folders, sweeping stale
 * temporaries and failures partway. A replacement writes a hidden temporary beside the target and
 * renames it into place, so the tests list the folder afterwards to see that nothing else stayed
 * behind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Quedra/stores/OwnerOnlyFile.hpp"
#include "platform/core/Error.hpp"
#include "tests/Quedra/stores/ResourceLimit.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace quedra {
namespace {

using testing_support::permissionsOf;
using testing_support::readFile;
using testing_support::TemporaryDirectory;
using testing_support::writeFile;

// Directory iteration has no fixed order, so the names are sorted to let tests compare whole
// lists. Hidden files are included, which is what exposes a leftover temporary.
std::vector<std::string> namesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(OwnerOnlyFileTest, ReplaceCreatesPrivateFoldersAndAFileOfExactlyTheBytes) {
  TemporaryDirectory root;
  const OwnerOnlyFile file{root / "data" / "Quedra" / "stats.json"};
  // The length is given because the text holds a NUL: 7 characters of JSON, a newline, the NUL and
  // a byte that is not UTF-8 make 10. Without it the string would end at the NUL.
  file.replace(std::string("{\"a\":1}\n\0\xff", 10));
  EXPECT_EQ(readFile(file.url), std::string("{\"a\":1}\n\0\xff", 10));
  EXPECT_EQ(permissionsOf(file.url), 0600u);
  EXPECT_EQ(permissionsOf(root / "data"), 0700u);
  EXPECT_EQ(permissionsOf(root / "data" / "Quedra"), 0700u);
  EXPECT_EQ(namesIn(file.folder()), std::vector<std::string>{"stats.json"});  // no temporary left

  file.replace("");
  EXPECT_EQ(readFile(file.url), "");
  EXPECT_EQ(permissionsOf(file.url), 0600u);
}

TEST(OwnerOnlyFileTest, ReplaceNarrowsAnEarlierFileToOwnerOnly) {
  TemporaryDirectory root;
  const OwnerOnlyFile file{root / "history.jsonl"};
  writeFile(file.url, "old");
  std::filesystem::permissions(file.url, std::filesystem::perms(0644));
  file.replace("new");
  EXPECT_EQ(readFile(file.url), "new");
  EXPECT_EQ(permissionsOf(file.url), 0600u);
}

TEST(OwnerOnlyFileTest, CreateFolderLeavesAnExistingFolderAsItIs) {
  TemporaryDirectory root;
  std::filesystem::create_directories(root / "Quedra");
  // 0755 differs from the 0700 that new folders get, so a changed mode would show.
  std::filesystem::permissions(root / "Quedra", std::filesystem::perms(0755));
  OwnerOnlyFile{root / "Quedra" / "stats.json"}.createFolder();
  EXPECT_EQ(permissionsOf(root / "Quedra"), 0755u);
}

TEST(OwnerOnlyFileTest, SweepsOnlyThisFilesHiddenTemporaries) {
  TemporaryDirectory root;
  const OwnerOnlyFile history{root / "history.jsonl"};
  const std::vector<std::string> kept = {
      ".history.jsonl.5C1E-anything.bak",                      // not a temporary
      ".stats.json.0F8A3D4E-0000-4000-8000-000000000000.tmp",  // another file's
      "history.jsonl",
      "history.jsonl.tmp",  // no leading dot
  };
  // Seeding runs twice because the first sweep removes the two stale files, and the second half
  // needs them back.
  const auto seed = [&] {
    for (const auto& name : kept) writeFile(root / name, "keep");
    writeFile(root / ".history.jsonl.0F8A3D4E-0000-4000-8000-000000000000.tmp", "stale");
    writeFile(root / ".history.jsonl.half written.tmp", "stale");
  };

  seed();
  history.removeTemporaryFiles();
  // The kept names are listed in sorted order, as namesIn returns them.
  EXPECT_EQ(namesIn(root.path()), kept);

  seed();
  // A replacement sweeps as well, without a separate call.
  history.replace("fresh");
  EXPECT_EQ(namesIn(root.path()), kept);
  EXPECT_EQ(readFile(history.url), "fresh");

  EXPECT_NO_THROW(OwnerOnlyFile{root / "missing" / "history.jsonl"}.removeTemporaryFiles());
}

TEST(OwnerOnlyFileTest, AFailedReplacementKeepsTheOldFileAndLeavesNoTemporary) {
  TemporaryDirectory root;

  // A non-empty folder where the file should be: the rename fails.
  const OwnerOnlyFile blocked{root / "blocked" / "stats.json"};
  writeFile(blocked.url / "inside", "untouched");
  EXPECT_THROW(blocked.replace("data"), platform::PosixError);
  EXPECT_EQ(readFile(blocked.url / "inside"), "untouched");
  EXPECT_EQ(namesIn(blocked.folder()), std::vector<std::string>{"stats.json"});

  // The write stops partway (the file-size limit stands in for a full disk).
  const OwnerOnlyFile full{root / "full" / "stats.json"};
  writeFile(full.url, "old contents");
  // A mode other than 0600 shows that the failed attempt did not touch the old file's permissions
  // either.
  std::filesystem::permissions(full.url, std::filesystem::perms(0640));
  try {
    // The limit ends with the try block, so it is already lifted when the handler and the later
    // checks run.
    testing::ResourceLimit limit(RLIMIT_FSIZE, 4);
    full.replace("new contents that do not fit");
    FAIL() << "expected the write to fail";
  } catch (const platform::PosixError& error) {
    EXPECT_EQ(error.operation(), "write");
    EXPECT_EQ(error.code(), EFBIG);
  }
  EXPECT_EQ(readFile(full.url), "old contents");
  EXPECT_EQ(permissionsOf(full.url), 0640u);
  EXPECT_EQ(namesIn(full.folder()), std::vector<std::string>{"stats.json"});

  // A file where a folder should be: nothing is created.
  writeFile(root / "plain", "x");
  EXPECT_THROW(OwnerOnlyFile{root / "plain" / "stats.json"}.replace("data"), platform::PosixError);
  EXPECT_EQ(readFile(root / "plain"), "x");
}

}  // namespace
}  // namespace quedra
