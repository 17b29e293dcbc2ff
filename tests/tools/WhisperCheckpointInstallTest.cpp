// A Whisper set made the way the application downloads one: the loopback hub serves only the
// public checkpoint's hub folder, the install fetches the files the converter reads,
// converts them into the models folder, removes the checkpoint, and the set's stages load.
// A checkpoint the converter refuses or one of another model, a stop and a converter that
// cannot start leave nothing.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Susurra/core/CheckpointError.hpp"
#include "Susurra/main/CheckpointInstaller.hpp"
#include "Tallow/ml/ModelUtilities.hpp"
#include "platform/core/CancellationError.hpp"
#include "platform/core/ConverterProcess.hpp"
#include "platform/ml/Model.hpp"
#include "tests/support/ScopedEnvironment.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/http/HubTestServer.hpp"

extern char** environ;

namespace susurra {
namespace {

namespace fs = std::filesystem;

constexpr const char* kModel = "openai_whisper-tiny";
constexpr const char* kRepository = "openai/whisper-tiny";

// The install program beside this suite, started with the environment the test set.
pid_t startInstall(const fs::path& models) {
  const fs::path program = fs::read_symlink("/proc/self/exe").parent_path() / "whisper_install_child";
  std::vector<std::string> arguments = {program.string(), kModel, models.string()};
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  EXPECT_EQ(::posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ), 0) << program;
  return child;
}

// Not yet ended (a process that ended and is not reaped is a zombie, state "Z").
bool isRunning(pid_t child) {
  std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
  std::string pid;
  std::string name;
  std::string state;
  stat >> pid >> name >> state;
  return stat && state != "Z";
}

// Whether `child` has `file` open.
bool holdsOpen(pid_t child, const fs::path& file) {
  std::error_code error;
  for (fs::directory_iterator it("/proc/" + std::to_string(child) + "/fd", error), end; !error && it != end;
       it.increment(error)) {
    std::error_code unreadable;
    if (fs::read_symlink(it->path(), unreadable) == file) return true;
  }
  return false;
}

// The child's exit status, or 128 + the signal that ended it.
int reap(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class WhisperCheckpointInstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The application points the installers at its converter when it starts; so does this suite.
    platform::ConverterProcess::setDefaultCommand(QUEDRA_SOURCE_CONVERTER);
    const char* checkpoint = std::getenv("QUEDRA_SYNTHETIC_WHISPER");
    ASSERT_NE(checkpoint, nullptr) << "the checkpoint fixture sets QUEDRA_SYNTHETIC_WHISPER";
    checkpointFolder = checkpoint;
    environment.set("HF_ENDPOINT", hub.baseUrl())
        .set("HF_TOKEN", std::nullopt)
        .set("HUGGING_FACE_HUB_TOKEN", std::nullopt)
        .set("CI_DISABLE_NETWORK_MONITOR", "1")
        .set("HOME", (folder.path() / "home").string());
  }

  // The synthetic hub folder, plus a file of the repository the converter does not read.
  void serveCheckpoint() {
    for (const auto& name : testing_support::entryNames(checkpointFolder))
      hub.addFile(kRepository, name, testing_support::readFile(checkpointFolder / name));
    hub.addFile(kRepository, "flax_model.msgpack", "weights in another framework's format");
  }

  fs::path models() const { return folder.path() / "models"; }

  testing_support::HubTestServer hub;
  testing_support::TemporaryDirectory folder;
  testing_support::ScopedEnvironment environment;
  fs::path checkpointFolder;
};

TEST_F(WhisperCheckpointInstallTest, FetchesConvertsAndRemovesTheCheckpointAndTheSetLoads) {
  serveCheckpoint();
  std::vector<double> reports;
  std::vector<CheckpointInstaller::Progress> converting;
  const fs::path set =
      CheckpointInstaller::install(kModel, models(), [&](const CheckpointInstaller::Progress& progress) {
        reports.push_back(progress.fraction);
        if (progress.phase == CheckpointInstaller::Progress::Phase::converting)
          converting.push_back(progress);
      });

  EXPECT_EQ(set, models() / kModel);
  EXPECT_EQ(testing_support::entryNames(models()),
            std::vector<std::string>{kModel});  // checkpoint and staging gone
  EXPECT_TRUE(fs::is_regular_file(set / "tokenizer.json"));
  EXPECT_TRUE(hub.fileRequests(kRepository, "flax_model.msgpack").empty());
  EXPECT_FALSE(hub.fileRequests(kRepository, "model.safetensors").empty());

  // Fetching fills 0 to 0.8 and converting 0.8 to 1, never going back.
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.front(), 0.0);
  EXPECT_EQ(reports.back(), 1.0);
  EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
  EXPECT_NE(std::find(reports.begin(), reports.end(), 0.8), reports.end());
  EXPECT_TRUE(std::any_of(reports.begin(), reports.end(), [](double f) { return f > 0.0 && f < 0.8; }));
  EXPECT_TRUE(std::any_of(reports.begin(), reports.end(), [](double f) { return f > 0.8 && f < 1.0; }));
  // The conversion's phase carries its own fraction, from 0 to 1.
  ASSERT_FALSE(converting.empty());
  EXPECT_EQ(converting.front().phaseFraction, 0.0);
  EXPECT_EQ(converting.front().fraction, 0.8);
  EXPECT_EQ(converting.back().phaseFraction, 1.0);

  // The stages load and describe the sizes of the checkpoint.
  for (const char* stage : {"MelSpectrogram", "AudioEncoder"})
    EXPECT_NE(platform::Model::load(tallow::ModelUtilities::detectModelURL(set, stage)), nullptr) << stage;
  const auto decoder = platform::Model::load(tallow::ModelUtilities::detectModelURL(set, "TextDecoder"));
  ASSERT_NE(decoder, nullptr);
  const platform::ModelDescription& description = decoder->modelDescription();
  EXPECT_EQ(tallow::ModelUtilities::getModelOutputDimension(&description, "logits", 2), 51865);
  EXPECT_EQ(tallow::ModelUtilities::getModelInputDimension(&description, "encoder_output_embeds", 1), 384);
}

TEST_F(WhisperCheckpointInstallTest, ARefusedCheckpointLeavesNoSetAndNoCheckpoint) {
  // A checkpoint of another kind of model, and one whose weights are not safetensors.
  const std::vector<std::pair<std::string, std::string>> cases{
      {R"({"model_type": "bert", "d_model": 384})", "config.json names model type 'bert'"},
      {testing_support::readFile(checkpointFolder / "config.json"), "not a Whisper checkpoint"},
  };
  for (const auto& [config, reason] : cases) {
    SCOPED_TRACE(reason);
    hub.addFile(kRepository, "config.json", config);
    hub.addFile(kRepository, "model.safetensors", "plain text where the weights should be");
    try {
      CheckpointInstaller::install(kModel, models());
      ADD_FAILURE() << "a refused checkpoint must fail the install";
    } catch (const CheckpointError& error) {
      EXPECT_EQ(error.code(), CheckpointError::Code::conversionFailed);
      EXPECT_EQ(std::string(error.what()).rfind("Failed to convert openai/whisper-tiny: ", 0), 0u)
          << error.what();
      EXPECT_NE(error.reason().find(reason), std::string::npos) << error.reason();
    }
    EXPECT_EQ(testing_support::entryNames(models()), std::vector<std::string>{});
  }
}

TEST_F(WhisperCheckpointInstallTest, AHubFolderHoldingAnotherModelFailsAndLeavesOnlyWhatWasThere) {
  // The tiny checkpoint served as base: the converter names the set it makes after the sizes.
  for (const auto& name : testing_support::entryNames(checkpointFolder))
    hub.addFile("openai/whisper-base", name, testing_support::readFile(checkpointFolder / name));
  fs::create_directories(models() / "openai_whisper-small" / "TextDecoder.mlmodelc");
  try {
    CheckpointInstaller::install("openai_whisper-base", models());
    FAIL() << "a set of another model must fail the install";
  } catch (const CheckpointError& error) {
    EXPECT_EQ(error.code(), CheckpointError::Code::conversionFailed);
    EXPECT_NE(error.reason().find("holds another model than openai_whisper-base"), std::string::npos)
        << error.reason();
  }
  EXPECT_EQ(testing_support::entryNames(models()), std::vector<std::string>{"openai_whisper-small"});
}

TEST_F(WhisperCheckpointInstallTest, AStoppedConversionKeepsTheCheckpointForTheNextAttempt) {
  serveCheckpoint();
  std::stop_source stop;
  // By this report the converter has read the checkpoint and writes the set beside its folder.
  const auto onProgress = [&](const CheckpointInstaller::Progress& progress) {
    if (progress.fraction > 0.85) stop.request_stop();
  };
  EXPECT_THROW(CheckpointInstaller::install(kModel, models(), onProgress, stop.get_token()),
               platform::CancellationError);
  // The fetched checkpoint stays for the next attempt, which converts it without fetching
  // the weights again, and lets it go once converted.
  EXPECT_EQ(testing_support::entryNames(models()), std::vector<std::string>{".checkpoints"});
  // The hub would no longer give the weights: the retry asks only for their metadata.
  for (int attempt = 0; attempt < 8; ++attempt)
    hub.addFileFault(kRepository, "model.safetensors", testing_support::HttpFault::statusCode(503));
  EXPECT_EQ(CheckpointInstaller::install(kModel, models()), models() / kModel);
  EXPECT_EQ(testing_support::entryNames(models()), std::vector<std::string>{kModel});
}

TEST_F(WhisperCheckpointInstallTest, AMissingConverterIsRefusedBeforeAnyRequest) {
  serveCheckpoint();
  const fs::path missing = folder.path() / "no-such-converter";
  environment.set("QUEDRA_CONVERTER", missing.string());
  try {
    CheckpointInstaller::install(kModel, models());
    FAIL() << "an install without a converter must be refused";
  } catch (const CheckpointError& error) {
    EXPECT_EQ(error.code(), CheckpointError::Code::converterMissing);
    EXPECT_EQ(std::string(error.what()), "Cannot make " + std::string(kModel) + ": No model converter at " +
                                             missing.string() +
                                             "; set QUEDRA_CONVERTER to the convert-model program");
  }
  EXPECT_TRUE(hub.requests().empty());
  EXPECT_EQ(testing_support::entryNames(models()), std::vector<std::string>{});
}

// The application, --eval-transcribe and the package's programs may install the same set into
// one models folder at once: the second waits for the first and takes its set, fetching
// nothing, so no converter ever reads a checkpoint two downloads wrote into.
TEST_F(WhisperCheckpointInstallTest, TwoProcessesInstallingOneSetTakeTurnsAndTheSecondTakesTheFirstsSet) {
  serveCheckpoint();
  // The first install holds the models folder's lock while its weights transfer is held here.
  hub.addFileFault(kRepository, "model.safetensors", testing_support::HttpFault::holdingAt(1 << 16));
  const pid_t first = startInstall(models());
  while (!hub.waitUntilHeld(std::chrono::milliseconds(200))) ASSERT_TRUE(isRunning(first));
  const std::size_t requestsBefore = hub.requests().size();
  const pid_t second = startInstall(models());
  // The second waits for the lock, its file open, before it asks the hub anything.
  while (!holdsOpen(second, models() / ".install.lock")) ASSERT_TRUE(isRunning(second));
  EXPECT_EQ(hub.requests().size(), requestsBefore);
  hub.releaseHeld();

  EXPECT_EQ(reap(first), 0);
  EXPECT_EQ(reap(second), 0);
  // The first's question and transfer of the weights, nothing of the second's.
  EXPECT_EQ(hub.fileRequests(kRepository, "model.safetensors").size(), 2u);
  EXPECT_EQ(hub.maxConcurrentFileTransfers(), 1);
  EXPECT_TRUE(CheckpointInstaller::holdsSet(models() / kModel));
  EXPECT_EQ(testing_support::entryNames(models()), std::vector<std::string>{kModel});  // no lock, no staging
}

TEST_F(WhisperCheckpointInstallTest, AModelWithoutACheckpointAsksTheHubForNothing) {
  serveCheckpoint();
  for (const char* model : {"distil-whisper_distil-large-v3", "openai_whisper-large-v3_turbo_954MB", ""}) {
    SCOPED_TRACE(model);
    try {
      CheckpointInstaller::install(model, models());
      ADD_FAILURE() << "no checkpoint makes this model";
    } catch (const CheckpointError& error) {
      EXPECT_EQ(error.code(), CheckpointError::Code::noCheckpoint);
      EXPECT_EQ(std::string(error.what()), std::string("No public checkpoint converts into ") + model);
    }
  }
  EXPECT_TRUE(hub.requests().empty());
  EXPECT_EQ(testing_support::entryNames(models()), std::vector<std::string>{});
}

}  // namespace
}  // namespace susurra
