/*
 * Follows a model from hub or local folder to the loaded state: state texts, path patterns, the
 * downloader's cache lookups and the manager's state changes. The downloader tests use the
 * loopback hub and then an address without one, which separates downloading from finding. The
 * manager tests drive a fake loader and record state changes as pairs of old and new state. In the
 * concurrent test, a held loader and a counter of log lines fix the order of the threads without
 * sleeps.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "Tallow/core/Logging.hpp"
#include "Tallow/core/TallowError.hpp"
#include "Tallow/models/ModelDownloader.hpp"
#include "Tallow/models/ModelManager.hpp"
#include "tests/Tallow/HubTestSupport.hpp"

namespace tallow {
namespace {
namespace fs = std::filesystem;

TEST(ModelStateTest, TextFormsAndBusyStates) {
  // The states still in progress are the busy ones. Prewarming is worded as "Specializing", and
  // error messages that quote a state use this wording.
  const std::tuple<ModelState, const char*, bool> cases[] = {
      {ModelState::unloading, "Unloading", true},     {ModelState::unloaded, "Unloaded", false},
      {ModelState::loading, "Loading", true},         {ModelState::loaded, "Loaded", false},
      {ModelState::prewarming, "Specializing", true}, {ModelState::prewarmed, "Specialized", false},
      {ModelState::downloading, "Downloading", true}, {ModelState::downloaded, "Downloaded", false},
  };
  for (const auto& [state, text, busy] : cases) {
    EXPECT_EQ(description(state), text);
    EXPECT_EQ(isBusy(state), busy) << text;
  }
}

TEST(ModelInfoTest, PatternsTextsAndFolders) {
  const ModelInfo info{std::nullopt, "fp16", "encoder", platform::ComputeUnits::all};
  // A missing version becomes a wildcard in the pattern, while the description and the path below
  // simply leave that level out.
  EXPECT_EQ(info.downloadPattern(), "encoder/*/fp16/*");
  EXPECT_EQ(info.description(), "encoder/fp16");
  EXPECT_EQ(info.modelURL("/base"), fs::path("/base/encoder/fp16"));
  EXPECT_EQ(info.debugDescription(),
            "ModelInfo(name: encoder, version: nil, variant: fp16, computeUnits: all)");
  // The result is the folder above the component that equals the model's name, however deep the
  // rest goes. A path without that component gives nothing.
  EXPECT_EQ(info.findBaseFolder("/m/encoder/base/fp16"), fs::path("/m"));
  EXPECT_EQ(info.findBaseFolder("/m/other/fp16"), std::nullopt);
  EXPECT_EQ(info.findBaseFolder("/encoder"), fs::path("/"));
}

TEST(ModelDownloaderTest, PatternsExistLocally) {
  const testing_support::TemporaryDirectory scratch;
  const fs::path folder = scratch.path();
  fs::create_directories(folder / "a/b");
  testing::writeFile(folder / "config.json", "{}");
  // An empty list of patterns is met by any folder.
  EXPECT_TRUE(ModelDownloader::patternsExistLocally({}, folder));
  EXPECT_FALSE(ModelDownloader::patternsExistLocally({"*/x"}, folder));
  // The folder a/b exists but is empty, so the pattern has nothing to match until `c` is written.
  EXPECT_FALSE(ModelDownloader::patternsExistLocally({"a/b/*"}, folder));
  testing::writeFile(folder / "a/b/c", "x");
  EXPECT_TRUE(ModelDownloader::patternsExistLocally({"a/b/*"}, folder));
  // A bare file name gives false although config.json is there, so a true answer cannot be
  // expected for such a pattern.
  EXPECT_FALSE(ModelDownloader::patternsExistLocally({"config.json"}, folder));
}

class ModelDownloaderHubTest : public testing::HubTest {
 protected:
  void SetUp() override {
    server.addFile("Org/models", "encoder/v1/fp16/Encoder.mlmodelc/model.json", "{}");
    server.addFile("Org/models", "encoder/v1/fp16/Encoder.mlmodelc/model.pt", "pt");
  }
  // Only the endpoint varies, so downloaders with different addresses share one cache below
  // `base`.
  ModelDownloadConfig config(const std::string& endpoint) const {
    return ModelDownloadConfig{base.string(), "Org/models", std::string(), std::nullopt,
                               false,         endpoint,     "main"};
  }

  // Matches the hub's layout: name, version and variant are the folders encoder/v1/fp16.
  const ModelInfo info{std::string("v1"), std::string("fp16"), "encoder", platform::ComputeUnits::all};
};

TEST_F(ModelDownloaderHubTest, DownloadsThenFindsTheCacheWithoutANetwork) {
  std::vector<ModelState> states;
  const ModelDownloader online(config(server.baseUrl()));
  // With downloading disallowed and an empty cache the call throws, and the handler hears of no
  // state.
  EXPECT_THROW(online.resolveModel("Encoder", info, std::nullopt, std::nullopt, false,
                                   [&](ModelState s) { states.push_back(s); }),
               ModelDownloaderError);
  EXPECT_TRUE(states.empty());
  const fs::path model = online.resolveModel("Encoder", info, std::nullopt, std::nullopt, true,
                                             [&](ModelState s) { states.push_back(s); });
  EXPECT_EQ(model, base / "models/Org/models/encoder/v1/fp16/Encoder.mlmodelc");
  EXPECT_EQ(states, (std::vector<ModelState>{ModelState::downloading, ModelState::downloaded}));

  // No hub at all: the cache alone answers.
  states.clear();
  // The dead address shares `base` with the first downloader, so the files fetched above are
  // found. Nothing is transferred, so `downloading` is not reported this time.
  const ModelDownloader offline(config("http://127.0.0.1:1"));
  EXPECT_EQ(offline.resolveModel("Encoder", info, std::nullopt, std::nullopt, false,
                                 [&](ModelState s) { states.push_back(s); }),
            model);
  EXPECT_EQ(states, std::vector<ModelState>{ModelState::downloaded});
  // A repository resolves to its root folder, not to the subfolder that the pattern matched.
  EXPECT_EQ(offline.resolveRepo({"encoder/v1/*"}, std::nullopt, false, {}), base / "models/Org/models");

  try {
    offline.resolveModel("Decoder", info, std::nullopt, std::nullopt, false, {});
    FAIL();
  } catch (const ModelDownloaderError& error) {
    EXPECT_EQ(std::string(error.what()), "No model found for Decoder (download disabled)");
  }
  try {
    offline.resolveRepo({"decoder/v1/*"}, std::nullopt, false, {});
    FAIL();
  } catch (const ModelDownloaderError& error) {
    EXPECT_EQ(std::string(error.what()),
              "No valid local models found for repo 'Org/models' and download is disabled.");
  }
}

TEST_F(ModelDownloaderHubTest, LocalModelFolderNeedsNoHub) {
  fs::create_directories(base / "local/encoder/v1/fp16/Encoder.mlmodelc");
  const ModelDownloader downloader(config("http://127.0.0.1:1"));
  int calls = 0;
  EXPECT_EQ(downloader.resolveModel("Encoder", info, base / "local", std::nullopt, false,
                                    [&](ModelState) { ++calls; }),
            base / "local/encoder/v1/fp16/Encoder.mlmodelc");
  // A folder given by the caller reports no state at all, unlike a cache hit, which reports
  // `downloaded`.
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(server.requests().empty());
}

// A loader whose work is counted and can be made to fail. With `holding` set, resolving
// waits until `letGo`: a load stays in flight for as long as the test wants.
class FakeLoader : public ModelLoader {
 public:
  // When set, the manager takes this as the model path and does not resolve.
  std::optional<std::string> folder;
  // Atomic because the concurrent test changes these from several threads.
  std::atomic<int> resolves{0}, loads{0}, unloads{0};
  std::atomic<bool> failResolve{false}, failLoad{false};

  std::optional<std::string> modelFolder() const override { return folder; }
  std::string resolveModels(const ModelDownloader&, const HubApi::ProgressHandler&) override {
    ++resolves;
    {
      // The entry is counted and announced before the wait, so waitForResolves can return while
      // this call is still held. When nothing is held the wait ends at once. The block closes
      // before the failure check, so the mutex is not kept during a throw.
      std::unique_lock lock(mutex_);
      ++entered_;
      changed_.notify_all();
      changed_.wait(lock, [&] { return !holding_; });
    }
    if (failResolve) throw std::runtime_error("resolve failed");
    return "/models/resolved";
  }
  void load(const fs::path&, bool) override {
    // Counted before the possible throw, so failed loads are included.
    ++loads;
    if (failLoad) throw std::runtime_error("load failed");
  }
  void unload() override { ++unloads; }

  void hold() {
    std::lock_guard lock(mutex_);
    holding_ = true;
  }
  void letGo() {
    std::lock_guard lock(mutex_);
    holding_ = false;
    changed_.notify_all();
  }
  // Waits until resolving has begun `count` times in all.
  void waitForResolves(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return entered_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool holding_ = false;
  int entered_ = 0;
};

// Counts the callers that joined a load in flight, from the manager's debug lines.
class JoinedCallers {
 public:
  JoinedCallers() {
    // The level must let debug lines through, or the callback never sees the one it looks for. The
    // match relies on the manager's wording: if that text changes, waitFor never returns.
    Logging::updateLogLevel(Logging::LogLevel::debug);
    Logging::updateCallback([this](const std::string& line) {
      if (line.find("Waiting for the model load in progress") == std::string::npos) return;
      std::lock_guard lock(mutex_);
      ++count_;
      changed_.notify_all();
    });
  }
  ~JoinedCallers() {
    // The callback holds `this`, so it has to be removed before the object is gone.
    Logging::updateCallback(nullptr);
    Logging::updateLogLevel(Logging::LogLevel::none);
  }
  void waitFor(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return count_ >= count; });
  }
  // Starts the count afresh, so that waitFor sees only the callers of the current run.
  void reset() {
    std::lock_guard lock(mutex_);
    count_ = 0;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

class ModelManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    manager.setModelStateCallback([this](ModelState a, ModelState b) {
      // In the concurrent test the state changes on other threads, so the list is guarded.
      std::lock_guard lock(mutex);
      changes.emplace_back(a, b);
    });
  }
  std::shared_ptr<FakeLoader> loader = std::make_shared<FakeLoader>();
  // The fake loader ignores the downloader it is handed, so a default configuration is enough.
  ModelManager manager{loader, std::make_shared<ModelDownloader>(ModelDownloadConfig{})};
  std::mutex mutex;
  std::vector<std::pair<ModelState, ModelState>> changes;
  using S = ModelState;
};

TEST_F(ModelManagerTest, LoadWithAFolderSkipsResolving) {
  loader->folder = "/models/here";
  manager.loadModels();
  // The known folder takes the state from unloaded straight to downloaded, with no `downloading`
  // in between.
  EXPECT_EQ(changes,
            (std::vector<std::pair<S, S>>{
                {S::unloaded, S::downloaded}, {S::downloaded, S::loading}, {S::loading, S::loaded}}));
  EXPECT_EQ(loader->resolves, 0);
  EXPECT_EQ(manager.modelPath(), fs::path("/models/here"));
  changes.clear();
  // Loading again when loaded does nothing: no state change is reported and the loader is not
  // called a second time.
  manager.loadModels();
  EXPECT_TRUE(changes.empty());
  EXPECT_EQ(loader->loads, 1);
  try {
    manager.prewarmModels();
    FAIL();
  } catch (const TallowError& error) {
    EXPECT_EQ(std::string(error.what()), "Cannot prewarm in state: Loaded");
  }
  // Setting the current state again is not reported as a change.
  manager.setModelState(S::loaded);
  EXPECT_TRUE(changes.empty());
}

TEST_F(ModelManagerTest, PrewarmThenLoadAndUnload) {
  manager.prewarmModels();
  manager.loadModels();
  // Prewarming starts with the download because nothing is there yet. The load that follows goes
  // on from `prewarmed`, so the list holds just one download.
  EXPECT_EQ(changes, (std::vector<std::pair<S, S>>{{S::unloaded, S::downloading},
                                                   {S::downloading, S::downloaded},
                                                   {S::downloaded, S::prewarming},
                                                   {S::prewarming, S::prewarmed},
                                                   {S::prewarmed, S::loading},
                                                   {S::loading, S::loaded}}));
  manager.unloadModels();
  EXPECT_EQ(manager.modelState(), S::unloaded);
  EXPECT_EQ(loader->unloads, 1);
  manager.setModelState(S::downloaded);
  // In `downloaded` no model is loaded, so the loader's unload is not called and its count stays
  // at 1.
  manager.unloadModels();
  EXPECT_EQ(loader->unloads, 1);
}

TEST_F(ModelManagerTest, FailuresAndRefusals) {
  loader->failResolve = true;
  EXPECT_THROW(manager.loadModels(), std::runtime_error);
  // A failed resolve falls back to `unloaded` instead of staying in `downloading`, where a further
  // load would be refused.
  EXPECT_EQ(changes,
            (std::vector<std::pair<S, S>>{{S::unloaded, S::downloading}, {S::downloading, S::unloaded}}));
  const std::pair<S, const char*> refusals[] = {{S::downloading, "Cannot load in state: Downloading"},
                                                {S::prewarming, "Cannot load in state: Specializing"}};
  // Each state's load refused with the message `expected` gives for the state's own text.
  const auto expectRefusals = [&](const std::function<std::string(const char*)>& expected) {
    for (const auto& [state, text] : refusals) {
      // Forces the state directly, so a refusal can be provoked without a download or prewarm in
      // progress.
      manager.setModelState(state);
      try {
        manager.loadModels();
        ADD_FAILURE() << text;
      } catch (const TallowError& error) {
        EXPECT_EQ(std::string(error.what()), expected(text));
      }
    }
  };
  // Without a folder the missing path is said first.
  expectRefusals([](const char*) {
    return std::string("No model path available. Call downloadModels() first, or provide modelFolder.");
  });
  loader->folder = "/m";
  expectRefusals([](const char* text) { return std::string(text); });
  for (S state : {S::loading, S::loaded, S::downloaded}) {
    manager.setModelState(state);
    EXPECT_TRUE(manager.isAvailable());
  }
  // The state counts here, not just the folder: `prewarmed` is unavailable although `downloaded`
  // is available and the folder is still set.
  for (S state : {S::prewarmed, S::prewarming, S::downloading, S::unloading, S::unloaded}) {
    manager.setModelState(state);
    EXPECT_FALSE(manager.isAvailable());
  }
}

TEST_F(ModelManagerTest, ConcurrentEnsureModelsLoadedShareOneLoad) {
  JoinedCallers joined;
  // The first caller's load is held until every other caller waits for it; they all get
  // its outcome.
  const auto runAll = [&](int count, int resolvesBefore) {
    // Both calls must come before any thread starts; without the hold the first load could finish
    // before the others join it.
    joined.reset();
    loader->hold();
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    const auto call = [&] {
      // An exception that left a thread's function would end the whole process, so it is caught
      // here and counted.
      try {
        manager.ensureModelsLoaded();
      } catch (const std::runtime_error&) {
        ++failures;
      }
    };
    threads.emplace_back(call);
    // The first caller must be inside resolveModels before the others start, so that the load is
    // its own. The loader's entry count runs on across both runs: the first waits for 1, the
    // second for 2.
    loader->waitForResolves(resolvesBefore + 1);
    for (int i = 1; i < count; ++i) threads.emplace_back(call);
    // All 15 others must be waiting before the release. A caller that came after a failed load had
    // ended would start a second one and upset the counts below.
    joined.waitFor(count - 1);
    loader->letGo();
    for (auto& thread : threads) thread.join();
    return failures.load();
  };
  loader->failLoad = true;
  EXPECT_EQ(runAll(16, 0), 16);  // every waiting caller receives the one failure
  EXPECT_EQ(loader->resolves, 1);
  EXPECT_EQ(loader->loads, 1);
  loader->failLoad = false;
  EXPECT_EQ(runAll(16, 1), 0);  // a new load after the failure
  // The first run resolved successfully and failed only in the load, yet the retry resolves again,
  // so both counters reach 2.
  EXPECT_EQ(loader->resolves, 2);
  EXPECT_EQ(loader->loads, 2);
  EXPECT_TRUE(manager.isLoaded());
}

}  // namespace
}  // namespace tallow
