#include "Quedra/speech/parakeet/ParakeetLoader.hpp"

#include <atomic>

#include "Quedra/speech/parakeet/ParakeetConfiguration.hpp"
#include "Quedra/speech/parakeet/ParakeetEngine.hpp"
#include "Rivulet/asr/ASRConfig.hpp"
#include "Rivulet/asr/parakeet/AsrManager.hpp"
#include "Rivulet/asr/parakeet/AsrModels.hpp"
#include "Rivulet/asr/parakeet/AsrModelsHub.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Mutex.hpp"

namespace quedra::ParakeetLoader {
namespace {

using rivulet::AsrModels;
constexpr auto kVersion = ParakeetConfiguration::kVersion;
constexpr auto kPrecision = ParakeetConfiguration::kPrecision;

const platform::Logger& logger() {
  static const platform::Logger instance("local.quedra.app", "parakeet");
  return instance;
}

// `progress` without repeats: the package reports a phase again for every file it checks
// and every stage it loads, and a status says what changed, once.
std::function<void(const std::string&)> eachChangeOnce(std::function<void(const std::string&)> progress) {
  struct Last {
    platform::Mutex mutex;
    std::string text QUEDRA_GUARDED_BY(mutex);
  };
  return [progress = std::move(progress), last = std::make_shared<Last>()](const std::string& text) {
    {
      platform::MutexLock lock(last->mutex);
      if (text == last->text) return;
      last->text = text;
    }
    progress(text);
  };
}

// The whole percent of a fraction, truncated (0.999 is 99).
std::string percent(double fraction) { return std::to_string(static_cast<long>(fraction * 100)); }

// The package's download phases as the status texts and fractions the application shows.
// `onDisk`: the set is already on this computer, so the package's checks of its files are
// no download to report. The package checks the files again for every stage it loads; once
// loading has begun the status does not go back to checking or downloading.
AsrModels::ProgressHandler progressReport(const std::function<void(const std::string&)>& progress,
                                          const std::function<void(double)>& onFraction,
                                          bool onDisk = false) {
  auto loading = std::make_shared<std::atomic<bool>>(false);
  return [progress, onFraction, onDisk, loading](const rivulet::DownloadProgress& update) {
    const bool compiling = update.phase.kind == rivulet::DownloadPhase::Kind::compiling;
    if (compiling) loading->store(true);
    if (!compiling && loading->load()) return;
    switch (update.phase.kind) {
      case rivulet::DownloadPhase::Kind::listing:
        if (!onDisk) progress("Checking Parakeet model files\u2026");
        break;
      case rivulet::DownloadPhase::Kind::downloading:
        if (onDisk) break;
        progress("Downloading Parakeet\u2026 " + percent(update.fractionCompleted) + "%");
        if (onFraction) onFraction(update.fractionCompleted);
        break;
      case rivulet::DownloadPhase::Kind::compiling:
        // The converted stages are read into memory: seconds, not the minutes of conversion.
        progress("Loading Parakeet\u2026");
        if (onFraction) onFraction(1.0);
        break;
    }
  };
}

}  // namespace

std::shared_ptr<ParakeetEngine> load(const std::function<void(const std::string&)>& reportStatus,
                                     const std::function<void(double)>& onFraction,
                                     rivulet::AsrModelsHub* hub) {
  const auto progress = eachChangeOnce(reportStatus);
  // A set on this computer (downloaded or converted) is loaded, and says so once.
  const bool onDisk = isCached();
  progress(onDisk ? "Loading Parakeet\u2026"
                  : "Preparing Parakeet\u2026 downloading if needed, then loading");
  const AsrModels::ProgressHandler report = progressReport(progress, onFraction, onDisk);
  auto& source = hub ? *hub : rivulet::AsrModelsHub::modelHub();
  const auto folder = AsrModels::download(std::nullopt, false, kVersion, kPrecision, report, {}, source);
  auto models = std::make_shared<const AsrModels>(
      AsrModels::load(folder, std::nullopt, kVersion, kPrecision, std::nullopt, report, {}, source));
  if (!onDisk) progress("Loading Parakeet\u2026");
  auto manager = std::make_shared<rivulet::AsrManager>(rivulet::ASRConfig::defaultConfig());
  manager->loadModels(*models);
  auto engine = std::make_shared<ParakeetEngine>(std::move(manager), std::move(models));
  progress("Warming up Parakeet\u2026");
  try {
    engine->warmUp();
  } catch (const std::exception& error) {
    // The models loaded; a dictation reports whatever fails here on its own.
    logger().error(std::string("Parakeet warm-up failed: ") + error.what());
  }
  return engine;
}

void convertAgain(const std::function<void(const std::string&)>& reportStatus,
                  const std::function<void(double)>& onFraction, rivulet::AsrModelsHub* hub) {
  const auto progress = eachChangeOnce(reportStatus);
  progress("Converting Parakeet again\u2026");
  auto& source = hub ? *hub : rivulet::AsrModelsHub::modelHub();
  AsrModels::convertAgain(AsrModels::defaultCacheDirectory(kVersion), kVersion,
                          progressReport(progress, onFraction), {}, source);
}

bool isCached() {
  return AsrModels::modelsExist(AsrModels::defaultCacheDirectory(kVersion), kVersion, kPrecision);
}

}  // namespace quedra::ParakeetLoader
