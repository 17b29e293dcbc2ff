#include "Quedra/speech/parakeet/ParakeetLoader.hpp"

#include "Quedra/speech/LoadProgress.hpp"
#include "Quedra/speech/parakeet/ParakeetConfiguration.hpp"
#include "Quedra/speech/parakeet/ParakeetEngine.hpp"
#include "Rivulet/asr/ASRConfig.hpp"
#include "Rivulet/asr/parakeet/AsrManager.hpp"
#include "Rivulet/asr/parakeet/AsrModels.hpp"
#include "Rivulet/asr/parakeet/AsrModelsHub.hpp"
#include "platform/core/Log.hpp"
#include "platform/net/TransferSilence.hpp"

namespace quedra::ParakeetLoader {
namespace {

using rivulet::AsrModels;
constexpr auto kVersion = ParakeetConfiguration::kVersion;
constexpr auto kPrecision = ParakeetConfiguration::kPrecision;

const platform::Logger& logger() {
  static const platform::Logger instance("local.quedra.app", "parakeet");
  return instance;
}

// The package's phases as the status texts and fractions the application shows. `onDisk`:
// the set is already on this computer, so the package's checks of its files are no
// download to report.
AsrModels::ProgressHandler progressReport(const std::shared_ptr<LoadProgress>& report, bool onDisk = false) {
  return [report, onDisk](const rivulet::DownloadProgress& update) {
    const rivulet::DownloadPhase& phase = update.phase;
    switch (phase.kind) {
      case rivulet::DownloadPhase::Kind::listing:
        if (!onDisk) report->checking();
        break;
      case rivulet::DownloadPhase::Kind::downloading:
        if (onDisk) break;
        if (update.serverSilent) {
          report->status(std::string(platform::kNothingArrivesText));
          break;
        }
        // A checkpoint's fetch gives its bytes; a set's files only the whole operation's share.
        if (phase.bytesTotal > 0)
          report->downloading(static_cast<double>(phase.bytesDone) / static_cast<double>(phase.bytesTotal),
                              phase.bytesDone, phase.bytesTotal);
        else
          report->downloading(update.fractionCompleted);
        break;
      case rivulet::DownloadPhase::Kind::converting:
        report->converting(phase.converted);
        break;
      case rivulet::DownloadPhase::Kind::compiling:
        // The converted stages are read into memory: seconds, not the minutes of conversion.
        report->loading();
        break;
    }
  };
}

std::shared_ptr<LoadProgress> makeReport(const std::function<void(const std::string&)>& progress,
                                         const std::function<void(double)>& onFraction) {
  return std::make_shared<LoadProgress>("Parakeet", progress, onFraction);
}

}  // namespace

std::shared_ptr<ParakeetEngine> load(const std::function<void(const std::string&)>& reportStatus,
                                     const std::function<void(double)>& onFraction,
                                     rivulet::AsrModelsHub* hub) {
  const auto progress = makeReport(reportStatus, onFraction);
  // A set on this computer (downloaded or converted) is loaded, and says so once.
  const bool onDisk = isCached();
  if (onDisk)
    progress->loading();
  else
    progress->status("Preparing Parakeet\u2026 downloading if needed, then loading");
  const AsrModels::ProgressHandler report = progressReport(progress, onDisk);
  auto& source = hub ? *hub : rivulet::AsrModelsHub::modelHub();
  const auto folder = AsrModels::download(std::nullopt, false, kVersion, kPrecision, report, {}, source);
  auto models = std::make_shared<const AsrModels>(
      AsrModels::load(folder, std::nullopt, kVersion, kPrecision, std::nullopt, report, {}, source));
  progress->loading();
  auto manager = std::make_shared<rivulet::AsrManager>(rivulet::ASRConfig::defaultConfig());
  manager->loadModels(*models);
  auto engine = std::make_shared<ParakeetEngine>(std::move(manager), std::move(models));
  progress->status("Warming up Parakeet\u2026");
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
  const auto progress = makeReport(reportStatus, onFraction);
  progress->status("Converting Parakeet again\u2026");
  auto& source = hub ? *hub : rivulet::AsrModelsHub::modelHub();
  AsrModels::convertAgain(AsrModels::defaultCacheDirectory(kVersion), kVersion, progressReport(progress), {},
                          source);
}

bool isCached() {
  return AsrModels::modelsExist(AsrModels::defaultCacheDirectory(kVersion), kVersion, kPrecision);
}

}  // namespace quedra::ParakeetLoader
