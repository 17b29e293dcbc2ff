/*
 * Runs the replacement of outdated model bundles against real folders on disk, with a lambda
 * standing in for the download. Each test lays out bundles and their backups, calls
 * repairIfNeeded, then checks which program files and backups remain. A bundle counts as current
 * or legacy by the text of its program, so one-line strings are enough and no model is loaded. The
 * cases cover detection, recovery from an interrupted run, rollback after a failed download, and
 * two repairs overlapping on one folder.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <latch>
#include <thread>

#include "Rivulet/tts/kokoro/KokoroAneError.hpp"
#include "Rivulet/tts/kokoro/KokoroAneModelCacheMigrationCoordinator.hpp"
#include "Rivulet/tts/kokoro/KokoroAneModelCompatibility.hpp"

namespace rivulet {
namespace {

namespace fs = std::filesystem;

const std::string albert = "KokoroAlbert.mlmodelc";
const std::string alignment = "KokoroAlignment.mlmodelc";
const std::string legacyProgram = "program(1.0) { func main<ios16>(tensor<fp16, [1, 512]> x) }";
const std::string currentProgram = "program(1.3) [FlexibleShapeInformation = tuple(...)] { func main }";

struct CacheFolder {
  // The process id and test name keep test processes running side by side out of each other's
  // folders. current_test_info() is null outside a running test, so a CacheFolder must be created
  // inside a test body. repo is built from models and must stay declared after it.
  fs::path models =
      fs::temp_directory_path() / ("kokoro-migration-" + std::to_string(::getpid()) + "-" +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::path repo = models / "kokoro-82m-coreml" / "ANE";

  CacheFolder() {
    fs::remove_all(models);
    fs::create_directories(repo);
  }
  ~CacheFolder() { fs::remove_all(models); }

  void write(const std::string& entry, const std::string& program) const {
    fs::create_directories(repo / entry);
    std::ofstream(repo / entry / "model.mil") << program;
  }
  // A missing file reads as an empty string, so comparing the result with a program also proves
  // that the file exists.
  std::string program(const std::string& entry) const {
    std::ifstream file(repo / entry / "model.mil");
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  }
  // Looks at the folder alone: a bundle that has no model.mil yet still counts as present.
  bool has(const std::string& entry) const { return fs::exists(repo / entry); }
};

std::string backup(const std::string& name) { return name + KokoroAneModelCompatibility::backupSuffix; }

TEST(KokoroAneModelCacheMigrationTest, LegacyBundlesAreThoseWithoutTheExactDeclaration) {
  CacheFolder cache;
  cache.write(albert, currentProgram);
  // The space before the equals sign is missing, which is enough for the declaration not to match.
  cache.write(alignment, "[FlexibleShapeInformation= tuple()]");  // spelled differently: legacy
  fs::create_directories(cache.repo / "KokoroProsody.mlmodelc");  // no program file: legacy
  fs::create_directories(cache.repo / "KokoroTail_v2.mlmodelc");  // this runtime's own form: current
  std::ofstream(cache.repo / "KokoroTail_v2.mlmodelc" / "model.pt") << "pt";
  std::ofstream(cache.repo / "KokoroTail_v2.mlmodelc" / "model.json") << "{}";
  // KokoroVocoder is asked about but was not put on disk, and the expected list leaves it out: an
  // absent bundle is not one to migrate.
  EXPECT_EQ(KokoroAneModelCompatibility::existingBundlesRequiringMigration(
                cache.repo, {albert, alignment, "KokoroProsody.mlmodelc", "KokoroTail_v2.mlmodelc",
                             "KokoroVocoder.mlmodelc"}),
            (std::vector<std::string>{alignment, "KokoroProsody.mlmodelc"}));
}

// What a crash at each step of a replacement leaves on disk, and the next repair's answer:
// every bundle current, no backup left, and a download only when something was undone.
TEST(KokoroAneModelCacheMigrationTest, TheNextRepairFinishesOrUndoesWhatACrashLeft) {
  struct Case {
    const char* crashedAt;
    std::function<void(const CacheFolder&)> state;
    int downloads;
  };
  const std::vector<Case> cases = {
      {"nothing started: two legacy bundles",
       [](const CacheFolder& c) {
         c.write(albert, legacyProgram);
         c.write(alignment, legacyProgram);
       },
       1},
      {"after moving the first bundle aside",
       [](const CacheFolder& c) {
         c.write(backup(albert), legacyProgram);
         c.write(alignment, legacyProgram);
       },
       1},
      {"during the download: a partial new bundle beside its backup",
       [](const CacheFolder& c) {
         c.write(backup(albert), legacyProgram);
         // The folder exists but holds no model.mil, so its presence alone must not pass for a
         // finished download.
         fs::create_directories(c.repo / albert);
       },
       1},
      {"after the download, before verification",
       [](const CacheFolder& c) {
         c.write(backup(albert), legacyProgram);
         c.write(albert, currentProgram);
       },
       0},
      {"after deleting the first of two backups",
       [](const CacheFolder& c) {
         c.write(albert, currentProgram);
         c.write(alignment, currentProgram);
         c.write(backup(alignment), legacyProgram);
       },
       0},
      {"the download had brought a legacy bundle again",
       [](const CacheFolder& c) {
         c.write(backup(albert), legacyProgram);
         c.write(albert, legacyProgram);
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.crashedAt);
    CacheFolder cache;
    c.state(cache);
    int downloads = 0;
    KokoroAneModelCacheMigrationCoordinator coordinator(
        [&](Repo, const fs::path& models, const ProgressHandler&) {
          ++downloads;
          EXPECT_EQ(models, cache.models);
          // Fills in only what is absent. A legacy bundle left in place would therefore stay
          // legacy and fail the program check below.
          for (const std::string& name : {albert, alignment})
            if (!cache.has(name)) cache.write(name, currentProgram);
        });
    coordinator.repairIfNeeded(Repo::kokoroAne, cache.models, cache.repo);
    EXPECT_EQ(downloads, c.downloads);
    for (const std::string& name : {albert, alignment}) {
      // Where the state never had the alignment bundle and no download runs, it stays absent, so
      // only bundles that exist are compared.
      if (cache.has(name)) {
        EXPECT_EQ(cache.program(name), currentProgram) << name;
      }
      EXPECT_FALSE(cache.has(backup(name))) << name;
    }
  }
}

TEST(KokoroAneModelCacheMigrationTest, AFailedReplacementPutsTheOldBundlesBack) {
  CacheFolder cache;
  cache.write(albert, legacyProgram);
  cache.write(alignment, legacyProgram);
  KokoroAneModelCacheMigrationCoordinator stillLegacy([&](Repo, const fs::path&, const ProgressHandler&) {
    cache.write(albert, currentProgram);
    // Only this one of the two replacements lacks the declaration. The error names it alone, yet
    // both old bundles must return, including albert, whose replacement was good.
    cache.write(alignment, "still old");
  });
  try {
    stillLegacy.repairIfNeeded(Repo::kokoroAne, cache.models, cache.repo);
    FAIL() << "a legacy replacement was accepted";
  } catch (const KokoroAneError& error) {
    EXPECT_EQ(
        std::string(error.what()),
        "KokoroAne download failed: Replacement bundles still lack FlexibleShapeInformation: " + alignment);
  }
  // The folder is not reset in between: this repair starts from what the first failure left, so
  // the checks at the end cover both rollbacks.
  KokoroAneModelCacheMigrationCoordinator offline(
      [](Repo, const fs::path&, const ProgressHandler&) { throw std::runtime_error("offline"); });
  EXPECT_THROW(offline.repairIfNeeded(Repo::kokoroAne, cache.models, cache.repo), std::runtime_error);
  for (const std::string& name : {albert, alignment}) {
    EXPECT_EQ(cache.program(name), legacyProgram) << name;
    EXPECT_FALSE(cache.has(backup(name))) << name;
  }
}

// A second repair of the folder, started while the first one's download is writing the new
// bundle, waits for it instead of taking the half-written bundle for a broken one.
TEST(KokoroAneModelCacheMigrationTest, ASecondRepairNeverUndoesABundleBeingDownloaded) {
  CacheFolder cache;
  cache.write(albert, legacyProgram);
  std::atomic<int> downloads = 0;
  std::latch secondStarted(1);
  // Declared outside the callback because a jthread joins when destroyed. As a local there, it
  // would make the first download wait for a repair that is itself waiting for that download.
  std::jthread second;
  KokoroAneModelCacheMigrationCoordinator coordinator([&](Repo, const fs::path&, const ProgressHandler&) {
    // Reached only if a repair downloads again. It writes a whole bundle and starts no further
    // thread, so the mistake shows up as a count of 2.
    if (downloads++ > 0) {
      cache.write(albert, currentProgram);
      return;
    }
    fs::create_directories(cache.repo / albert);  // the transfer has begun
    second = std::jthread([&] {
      secondStarted.count_down();
      coordinator.repairIfNeeded(Repo::kokoroAne, cache.models, cache.repo);
    });
    // Waits only until the second thread is running, not until its repair returns, which would
    // deadlock.
    secondStarted.wait();
    std::ofstream(cache.repo / albert / "model.mil") << currentProgram;
  });
  coordinator.repairIfNeeded(Repo::kokoroAne, cache.models, cache.repo);
  // The coordinator is declared after the thread and so destroyed before it; joining here ends the
  // thread's use of it, and settles the folder before the checks.
  second.join();
  EXPECT_EQ(downloads, 1);
  EXPECT_EQ(cache.program(albert), currentProgram);
  EXPECT_FALSE(cache.has(backup(albert)));
}

}  // namespace
}  // namespace rivulet
