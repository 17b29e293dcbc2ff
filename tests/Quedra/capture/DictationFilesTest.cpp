// The dictation's temporary WAV: its name, its removal when the process exits through
// exit() (as when the X server dies), and the removal of what a killed run left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "Quedra/capture/DictationFiles.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace quedra {
namespace {

using testing_support::TemporaryDirectory;
using testing_support::writeFile;

// The letters are upper case, as the name check demands. Most rows below change one thing about
// the name built from this value: its case, prefix, suffix, length, a separator or a digit.
constexpr const char* kUuid = "0F3A9C2E-51B7-4D0A-9E6C-7B21D4E8A915";

TEST(DictationFilesTest, OnlyTheExactDictationNameCounts) {
  const struct {
    std::string name;
    bool counts;
  } cases[] = {
      {std::string("quedra-") + kUuid + ".wav", true},
      {"quedra-0f3a9c2e-51b7-4d0a-9e6c-7b21d4e8a915.wav", false},  // the application writes upper case
      {std::string("quedra-") + kUuid + ".wav.tmp", false},
      {std::string(".quedra-") + kUuid + ".wav", false},
      {std::string("quedra-bench-") + kUuid + ".wav", false},
      {std::string("quedra-probe-") + kUuid + ".wav", false},
      {std::string("quedra-smoke-") + kUuid + ".wav", false},
      {"quedra-0F3A9C2E-51B7-4D0A-9E6C-7B21D4E8A91.wav", false},
      {"quedra-0F3A9C2E_51B7-4D0A-9E6C-7B21D4E8A915.wav", false},
      {"quedra-0F3A9C2E-51B7-4D0A-9E6C-7B21D4E8A91G.wav", false},
      {"quedra-.wav", false},
  };
  // The name is printed on failure, because the loop gives each row the same line number.
  for (const auto& c : cases) EXPECT_EQ(dictation_files::isDictationName(c.name), c.counts) << c.name;
  // Ties the check to the generator: a name that make() hands out must pass the same test as the
  // one written out above.
  EXPECT_TRUE(dictation_files::isDictationName(dictation_files::make().filename().string()));
}

TEST(DictationFilesTest, LeftOverRecordingsAreRemovedAndNothingElse) {
  TemporaryDirectory folder;
  // make() only returns a path and creates nothing, so each entry gets its kind below. The link
  // and the directory carry valid dictation names too, which leaves their kind as the reason they
  // are kept.
  const auto left = dictation_files::make(folder.path());
  const auto alsoLeft = dictation_files::make(folder.path());
  const auto open = dictation_files::make(folder.path());
  const auto ours = dictation_files::make(folder.path());
  const auto link = dictation_files::make(folder.path());
  const auto directory = dictation_files::make(folder.path());
  const auto bench = folder / (std::string("quedra-bench-") + kUuid + ".wav");
  const auto lower = folder / "quedra-0f3a9c2e-51b7-4d0a-9e6c-7b21d4e8a915.wav";
  const auto elsewhere = folder / "notes.txt";
  // The link and the directory are missing from this list because create_symlink fails on a path
  // that already exists.
  for (const auto& file : {left, alsoLeft, open, ours, bench, lower, elsewhere}) writeFile(file, "RIFF");
  std::filesystem::create_symlink(elsewhere, link);
  std::filesystem::create_directory(directory);
  // Held open by a process (this one): a self-test or a probe records into it.
  const int descriptor = ::open(open.c_str(), O_RDONLY | O_CLOEXEC);
  // Without a descriptor the file would be one more abandoned recording, and the expectations
  // below would fail for the wrong reason.
  ASSERT_GE(descriptor, 0);
  // This run's own dictation.
  dictation_files::removeAtExit(ours);

  auto removed = dictation_files::removeLeftOver(folder.path());
  // Neither the names nor the order of a directory listing is predictable, so both sides are
  // sorted before they are compared.
  std::sort(removed.begin(), removed.end());
  auto expected = std::vector{left, alsoLeft};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(removed, expected);
  // symlink_status looks at the link itself, where a plain exists() would follow it to notes.txt.
  for (const auto& kept : {open, ours, bench, lower, elsewhere, link, directory})
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(kept))) << kept;
  ::close(descriptor);
  // The sweep passed over this run's own file; an explicit remove() still deletes it.
  dictation_files::remove(ours);
  EXPECT_FALSE(std::filesystem::exists(ours));

  // A folder that does not exist gives an empty result instead of an exception.
  EXPECT_TRUE(dictation_files::removeLeftOver(folder / "missing").empty());
}

// Qt ends the process with exit() when the X server dies; the recording goes with it.
TEST(DictationFilesDeathTest, ExitRemovesTheRecordingsStillInUse) {
  TemporaryDirectory folder;
  const auto recording = dictation_files::make(folder.path());
  const auto finished = dictation_files::make(folder.path());
  writeFile(recording, "RIFF");
  writeFile(finished, "RIFF");
  // The block runs in a child process, so its exit() does not end the test. Parent and child share
  // the disk, which lets the checks afterwards see what the exit handling removed.
  EXPECT_EXIT(
      {
        dictation_files::removeAtExit(recording);
        dictation_files::removeAtExit(finished);
        dictation_files::remove(finished);
        writeFile(finished, "written again by somebody else");
        std::exit(1);
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_FALSE(std::filesystem::exists(recording));
  // remove() also takes the file off the list for exit. Otherwise the file written again under the
  // same name would be deleted with the recording.
  EXPECT_TRUE(std::filesystem::exists(finished)) << "a file already forgotten is not touched again";
}

}  // namespace
}  // namespace quedra
