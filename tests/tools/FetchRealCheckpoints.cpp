// Fetches the publishers' real checkpoints the real-speech suite runs, through the
// application's and the packages' own downloads from the model hub, and converts each into
// the forms the suite compares:
//   HOME/parakeet-int8, HOME/parakeet-float32   models folders holding parakeet-tdt-0.6b-v3
//   HOME/whisper-float32                        a models folder holding openai_whisper-tiny
//   HOME/canary-int8                            a models folder holding canary-1b-v2 in int8
//   HOME/app-data                               a data home the application finds its
//                                               models in: the int8 Parakeet set and
//                                               openai_whisper-tiny.en ("app-whisper")
// A set already there is kept, so that a second run asks the hub for nothing. A checkpoint
// the hub does not serve here (401, 403, 404) leaves HOME/<name>.unavailable with the
// reason, which the suite reports as skipped; any other failure fails the run.
//   fetch_real_checkpoints HOME
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Rivulet/asr/canary/CanaryModels.hpp"
#include "Rivulet/asr/parakeet/AsrModels.hpp"
#include "Rivulet/hub/CheckpointInstaller.hpp"
#include "Rivulet/models/PublicCheckpoint.hpp"
#include "Susurra/main/CheckpointInstaller.hpp"
#include "Tallow/hub/HubClientError.hpp"
#include "platform/core/ConverterProcess.hpp"

namespace {

namespace fs = std::filesystem;

constexpr const char* kParakeet = "parakeet-tdt-0.6b-v3";

void markUnavailable(const fs::path& home, const std::string& folder, const std::string& reason) {
  std::ofstream(home / (folder + ".unavailable")) << reason << "\n";
  std::printf("%s: not served by the hub here (%s)\n", folder.c_str(), reason.c_str());
}

// Whether the hub's answer says it does not give this repository to us (rather than failing).
bool refused(const tallow::HubClientError& error) {
  using Code = tallow::HubClientError::Code;
  const int status = error.status();
  return status == 401 || status == 403 || status == 404 || error.code() == Code::authorizationRequired ||
         error.code() == Code::resourceNotFound || error.code() == Code::fileNotFound;
}

void fetchParakeet(const fs::path& home, const std::string& precision) {
  const std::string folder = "parakeet-" + precision;
  const fs::path models = home / folder;
  const auto encoder = rivulet::parakeetEncoderPrecision(precision).value();
  if (rivulet::AsrModels::modelsExist(
          models / rivulet::asr_model_version::folderName(rivulet::AsrModelVersion::v3, encoder),
          rivulet::AsrModelVersion::v3, encoder))
    return;
  std::vector<rivulet::PublicCheckpoint> checkpoints =
      rivulet::PublicCheckpoint::of(rivulet::Repo::parakeetV3);
  for (auto& checkpoint : checkpoints)
    checkpoint.options.insert(checkpoint.options.end(), {"--encoder", precision});
  std::printf("%s: fetching %s\n", folder.c_str(), checkpoints.front().repository.c_str());
  std::fflush(stdout);
  if (!rivulet::CheckpointInstaller::install(rivulet::Repo::parakeetV3, checkpoints, models,
                                             rivulet::DownloadConfig::defaults(), {}))
    markUnavailable(home, folder, "the hub gives no " + checkpoints.front().repository);
}

// Canary 1B v2 in int8 alone, through the install CanaryModels::download runs: its conversion
// reads every tensor of the real folder as the float one does, at a third of the float set's
// disk and half its decoding time.
void fetchCanary(const fs::path& home) {
  const std::string folder = "canary-int8";
  const fs::path models = home / folder;
  const rivulet::Repo repo = rivulet::Repo::canary1bV2;
  if (rivulet::CanaryModels::modelsExist(models / repo.folderName(), rivulet::CanaryPrecision::int8)) return;
  const std::vector<rivulet::PublicCheckpoint> checkpoints =
      rivulet::PublicCheckpoint::of(repo, rawValue(rivulet::CanaryPrecision::int8));
  std::printf("%s: fetching %s\n", folder.c_str(), checkpoints.front().repository.c_str());
  std::fflush(stdout);
  if (!rivulet::CheckpointInstaller::install(repo, checkpoints, models, rivulet::DownloadConfig::defaults(),
                                             {}))
    markUnavailable(home, folder, "the hub gives no " + checkpoints.front().repository);
}

// A catalogue model of Whisper through the package's install.
void fetchWhisper(const fs::path& home, const std::string& name, const fs::path& models,
                  const std::string& model) {
  if (susurra::CheckpointInstaller::holdsSet(models / model)) return;
  std::printf("%s: fetching %s\n", name.c_str(), model.c_str());
  std::fflush(stdout);
  try {
    susurra::CheckpointInstaller::install(model, models);
  } catch (const tallow::HubClientError& error) {
    if (!refused(error)) throw;
    markUnavailable(home, name, error.what());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || std::string(argv[1]).rfind("-", 0) == 0) {
    std::fprintf(stderr, "usage: fetch_real_checkpoints HOME\n");
    return 2;
  }
  platform::ConverterProcess::setDefaultCommand(QUEDRA_SOURCE_CONVERTER);
  const fs::path home = fs::absolute(argv[1]);
  try {
    fs::create_directories(home);
    for (const auto& entry : fs::directory_iterator(home))
      if (entry.path().extension() == ".unavailable") fs::remove(entry.path());  // asked again each run
    fetchParakeet(home, "int8");
    fetchParakeet(home, "float32");
    fetchWhisper(home, "whisper-float32", home / "whisper-float32", "openai_whisper-tiny");
    fetchCanary(home);
    // The application's data home: its Parakeet folder is the int8 set, as the Models page
    // makes it, and the English tiny Whisper the catalogue names.
    const fs::path data = home / "app-data";
    const fs::path parakeet = data / "Rivulet" / "Models" / kParakeet;
    if (fs::is_directory(home / "parakeet-int8" / kParakeet) && !fs::exists(fs::symlink_status(parakeet))) {
      fs::create_directories(parakeet.parent_path());
      fs::create_directory_symlink(home / "parakeet-int8" / kParakeet, parakeet);
    }
    fetchWhisper(home, "app-whisper", data / "Quedra" / "models" / "kestrelinc" / "susurra-coreml",
                 "openai_whisper-tiny.en");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "fetch_real_checkpoints: %s\n", error.what());
    return 1;
  }
  return 0;
}
