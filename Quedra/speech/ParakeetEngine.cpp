#include "Quedra/speech/ParakeetEngine.hpp"

#include "Quedra/speech/SpeechEngine.hpp"
#include "Rivulet/ASRConfig.hpp"
#include "Rivulet/AsrManager.hpp"
#include "Rivulet/AsrModels.hpp"

namespace quedra::ParakeetEngine {
namespace {

using rivulet::AsrModels;
using rivulet::AsrModelVersion;
using rivulet::ParakeetEncoderPrecision;

constexpr AsrModelVersion kVersion = AsrModelVersion::v3;
constexpr ParakeetEncoderPrecision kPrecision = ParakeetEncoderPrecision::int8;

// The whole percent of a fraction, truncated (0.999 is 99).
std::string percent(double fraction) { return std::to_string(static_cast<long>(fraction * 100)); }

}  // namespace

std::shared_ptr<SpeechEngine> load(const std::function<void(const std::string&)>& progress,
                                   const std::function<void(double)>& onFraction,
                                   std::shared_ptr<rivulet::AsrModelsHub> hub) {
  progress("Preparing Parakeet\u2026 downloading if needed, then loading");
  // The package reports a fraction per step and no phase of its own: its download reports
  // are the download, its load reports the compilation of the models on first use.
  const AsrModels::ProgressHandler downloading = [&](double fraction) {
    progress("Downloading Parakeet\u2026 " + percent(fraction) + "%");
    if (onFraction) onFraction(fraction);
  };
  const AsrModels::ProgressHandler compiling = [&](double) {
    progress("Compiling Parakeet\u2026 first load can take a few minutes");
    if (onFraction) onFraction(1.0);
  };
  // Without a hub of its own the package uses its default one.
  const auto folder = hub ? AsrModels::download(std::nullopt, false, kVersion, kPrecision, downloading, hub)
                          : AsrModels::download(std::nullopt, false, kVersion, kPrecision, downloading);
  auto models = std::make_shared<const AsrModels>(
      hub ? AsrModels::load(folder, std::nullopt, kVersion, kPrecision, std::nullopt, compiling, hub)
          : AsrModels::load(folder, std::nullopt, kVersion, kPrecision, std::nullopt, compiling));
  progress("Loading Parakeet\u2026");
  auto manager = std::make_shared<rivulet::AsrManager>(rivulet::ASRConfig::defaultConfig());
  manager->loadModels(*models);
  return std::make_shared<SpeechEngine>(std::move(manager), std::move(models));
}

bool isCached() { return AsrModels::modelsExist(AsrModels::defaultCacheDirectory(kVersion), kVersion, kPrecision); }

}  // namespace quedra::ParakeetEngine
