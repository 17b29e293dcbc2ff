/*
 * Exercises the file-system side of the model cache in temporary folders: judging whether models
 * are present and usable, creating folders, deleting caches and comparing sizes. Presence and
 * usability are separate questions, and the first tests pin down where their answers differ. The
 * tests on creating and clearing folders mark the boundary that deletion must respect, which is
 * the models root. Results are read from the disk and from the captured DownloadUtils log, so the
 * exact message texts are part of what is checked.
 */
#include <gtest/gtest.h>

#include "Rivulet/hub/ModelCache.hpp"
#include "platform/core/Error.hpp"
#include "tests/Rivulet/support/HubTestEnvironment.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/ScopedEnvironment.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace rivulet {
namespace {

namespace fs = std::filesystem;
using testing_support::writeFile;

// Writes the two files that the layout check asks for, which makes this the smallest folder that
// passes as a compiled model.
void makeCompiledModel(const fs::path& folder) {
  writeFile(folder / "model.pt", "weights");
  writeFile(folder / "model.json", "{}");
}

// Works without a hub. The log capture is new for each test, so messages can be compared as a
// complete list.
class ModelCacheTest : public ::testing::Test {
 protected:
  testing_support::TemporaryDirectory folder;
  testing_support::LogCapture logs;
  // Members are initialised in the order they are declared, so this must stay below the temporary
  // folder it is built from. The path is not created here, and tests can start from a missing
  // folder.
  const fs::path repo = folder / "repo";
};

TEST_F(ModelCacheTest, MissingChecksExistenceWhileIncompleteChecksUsability) {
  makeCompiledModel(repo / "Good.mlmodelc");
  writeFile(repo / "NoWeights.mlmodelc" / "model.json", "{}");
  makeCompiledModel(repo / "Partial.mlmodelc");
  // The partial file lies in a subfolder, so the search for unfinished downloads has to go below
  // the top level of the model.
  writeFile(repo / "Partial.mlmodelc" / "weights" / "blob.bin.partial", "x");
  writeFile(repo / "File.mlmodelc", "not a folder");
  // A plain file only has to exist; an empty one is neither missing nor incomplete.
  writeFile(repo / "vocab.json", "");
  const ModelNameSet names = {"Good.mlmodelc", "NoWeights.mlmodelc", "Partial.mlmodelc", "File.mlmodelc",
                              "vocab.json",    "Absent.mlmodelc",    "absent.json"};

  // File.mlmodelc is not listed here because something exists under that name, although it is no
  // folder.
  EXPECT_EQ(ModelCache::missingModels(repo, names),
            (std::vector<std::string>{"Absent.mlmodelc", "absent.json"}));
  // The incomplete list contains the missing names as well, so a caller that wants to know what to
  // download needs this one alone.
  EXPECT_EQ(ModelCache::incompleteFiles(repo, names),
            (std::vector<std::string>{"Absent.mlmodelc", "File.mlmodelc", "NoWeights.mlmodelc",
                                      "Partial.mlmodelc", "absent.json"}));
  EXPECT_EQ(logs.messages("DownloadUtils"),
            (std::vector<std::string>{"Missing model.pt in NoWeights.mlmodelc"}));
  // With no names to check, even a folder that does not exist gives an empty result.
  EXPECT_TRUE(ModelCache::incompleteFiles(folder / "nowhere", {}).empty());
}

TEST_F(ModelCacheTest, CompiledModelLayoutErrorsNameTheFileAndTheModel) {
  struct Case {
    // Puts the model path into the broken state; the first case does nothing and so leaves the
    // path absent.
    std::function<void()> setup;
    ModelFileError::Code code;
    std::string message;
    // Empty when the error should point at the model folder itself, otherwise the file inside it.
    std::string file;
  };
  const fs::path model = repo / "M.mlmodelc";
  const Case cases[] = {
      {[] {}, ModelFileError::Code::noSuchFile, "Model file not found: M", ""},
      {[&] { writeFile(model, "x"); }, ModelFileError::Code::corruptFile, "Model path is not a directory: M",
       ""},
      {[&] { writeFile(model / "model.json", "{}"); }, ModelFileError::Code::corruptFile,
       "Missing model.pt in model: M", "model.pt"},
      {[&] { writeFile(model / "model.pt", "w"); }, ModelFileError::Code::corruptFile,
       "Missing model.json in model: M", "model.json"},
  };
  for (const auto& item : cases) {
    // Each setup must start from nothing, or the file left by the second case would stand where
    // the third needs a folder.
    fs::remove_all(repo);
    item.setup();
    try {
      ModelCache::validateCompiledModelLayout(model, "M");
      ADD_FAILURE() << item.message;
    } catch (const ModelFileError& error) {
      EXPECT_EQ(error.code(), item.code);
      EXPECT_EQ(error.what(), item.message);
      EXPECT_EQ(error.filePath(), item.file.empty() ? model : model / item.file);
    }
  }
  fs::remove_all(repo);
  makeCompiledModel(model);
  EXPECT_NO_THROW(ModelCache::validateCompiledModelLayout(model, "M"));
}

TEST_F(ModelCacheTest, CreatingFoldersClearsBlockingFilesOnlyInsideTheModelsRoot) {
  const fs::path root = folder / "models";
  writeFile(root / "repo", "blocking file");
  // The blocking file is an ancestor of the requested folder and not the folder itself, so each
  // level below the root has to be looked at.
  ModelCache::createDirectoryRobustly(root / "repo" / "sub" / "deeper", root);
  EXPECT_TRUE(fs::is_directory(root / "repo" / "sub" / "deeper"));
  EXPECT_EQ(
      logs.messages("DownloadUtils"),
      (std::vector<std::string>{"Removing file blocking directory creation: " + (root / "repo").string()}));

  writeFile(root / "target", "x");
  // Here the file sits at the requested path, and it is replaced by an empty folder.
  ModelCache::createDirectoryRobustly(root / "target", root);
  EXPECT_TRUE(fs::is_directory(root / "target"));
  EXPECT_TRUE(fs::is_empty(root / "target"));
  ModelCache::createDirectoryRobustly(root / "target", root);  // already a folder: nothing happens

  // A file at or above the root is never removed.
  writeFile(folder / "outside", "keep me");
  // The blocking file lies outside the root, so the call must fail and leave its content
  // untouched.
  EXPECT_THROW(ModelCache::createDirectoryRobustly(folder / "outside" / "x", root), platform::PosixError);
  EXPECT_EQ(testing_support::readFile(folder / "outside"), "keep me");
  const fs::path fileRoot = folder / "file-root";
  writeFile(fileRoot, "the root itself");
  // The root counts as outside too: only what lies beneath it may be removed.
  EXPECT_THROW(ModelCache::createDirectoryRobustly(fileRoot / "repo", fileRoot), platform::PosixError);
  EXPECT_TRUE(fs::is_regular_file(fileRoot));

  testing_support::ScopedEnvironment environment;
  environment.set("XDG_DATA_HOME", (folder / "data").string());
  writeFile(folder / "data" / "Rivulet", "blocks the default root");
  // Without a root argument the default one applies, which follows XDG_DATA_HOME. The blocking
  // file is the parent of that root, so it is not cleared away.
  EXPECT_THROW(ModelCache::createDirectoryRobustly(folder / "data" / "Rivulet" / "Models" / "x"),
               platform::PosixError);
}

TEST_F(ModelCacheTest, PurgeDeletesTheFolderAndIgnoresAMissingOne) {
  makeCompiledModel(repo / "M.mlmodelc");
  ModelCache::purgeCorruptedCache(repo);
  EXPECT_FALSE(fs::exists(repo));
  EXPECT_EQ(logs.messages("DownloadUtils"),
            (std::vector<std::string>{"Successfully deleted corrupted cache at " + repo.string()}));
  ModelCache::purgeCorruptedCache(repo);
  // Still one message: purging a folder that is already gone logs nothing.
  EXPECT_EQ(logs.messages("DownloadUtils").size(), 1u);
}

TEST_F(ModelCacheTest, UndersizedFilesCompareLocalSizesWithPublishedOnes) {
  writeFile(repo / "Encoder.mlmodelc" / "model.pt", std::string(400, 'w'));
  writeFile(repo / "vocab.json", std::string(2000, 'v'));
  const std::vector<RemoteFile> remote = {
      {"160ms/Encoder.mlmodelc/model.pt", 1000},
      {"160ms/missing.bin", 1000},
      {"other/vocab.json", 10},
      {"vocab.json", 100},
      {"160ms/unsized.bin", -1},
      {"160ms/empty.bin", 0},
  };
  // The given subfolder is stripped before the local lookup, so 160ms/Encoder.mlmodelc/model.pt is
  // compared at 400 against 1000 bytes. An absent file counts as 0 bytes. The local vocab.json
  // with 2000 bytes exceeds its 100 and passes, and entries with a published size of -1 or 0 are
  // skipped.
  EXPECT_EQ(ModelCache::undersizedFiles(remote, repo, std::string("160ms")),
            (std::vector<std::string>{"Encoder.mlmodelc/model.pt (400/1000 bytes)",
                                      "missing.bin (0/1000 bytes)", "other/vocab.json (0/10 bytes)"}));
}

// Uses the hub environment instead of the fixture, because its data and home folders are where the
// default stores are looked up.
TEST(ModelCacheClearingTest, ClearingCachesRemovesOnlyTheModelStores) {
  testing::HubTestEnvironment env;
  const fs::path models = env.folder / "data" / "Rivulet" / "Models";
  writeFile(models / "parakeet-tdt-0.6b-v3" / "Encoder.mlmodelc" / "model.pt", "w");
  writeFile(models / "silero-vad" / "x", "v");
  // A neighbour of the Models folder, there to show that clearing does not reach the parent.
  writeFile(env.folder / "data" / "Rivulet" / "settings.json", "{}");
  writeFile(env.folder / "home" / ".cache" / "rivulet" / "voice.bin", "c");

  ModelCache::clearCache(Repo::parakeetV3, models);
  EXPECT_FALSE(fs::exists(models / "parakeet-tdt-0.6b-v3"));
  EXPECT_TRUE(fs::exists(models / "silero-vad"));
  ModelCache::clearCache(Repo::kokoroAne, models);  // never downloaded: quietly nothing

  // Takes no path, and removes both the whole Models folder and the separate store under the home
  // folder.
  ModelCache::clearAllCaches();
  EXPECT_FALSE(fs::exists(models));
  EXPECT_FALSE(fs::exists(env.folder / "home" / ".cache" / "rivulet"));
  EXPECT_TRUE(fs::exists(env.folder / "data" / "Rivulet" / "settings.json"));
  ModelCache::clearAllCaches();
  // The second call found nothing to delete but reports completion all the same, hence two
  // messages.
  EXPECT_EQ(env.downloadLogsContaining("All model caches cleared").size(), 2u);
}

}  // namespace
}  // namespace rivulet
