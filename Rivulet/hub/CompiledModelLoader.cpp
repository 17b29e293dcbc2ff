/*
 * Loading runs as an attempt that first fetches absent files and then compiles the named models in
 * order, throwing on the first failure. The public load hands that attempt to LoadRecovery
 * together with a diagnosis callback, and keeps the models of the attempt that finished. The
 * compile step also stands alone for callers with their own recovery, and then reports straight to
 * their handler.
 */
#include "Rivulet/hub/CompiledModelLoader.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "Rivulet/core/SystemInfo.hpp"
#include "Rivulet/hub/LoadFailureDiagnosis.hpp"
#include "Rivulet/hub/LoadRecovery.hpp"
#include "Rivulet/hub/ModelCache.hpp"
#include "Rivulet/hub/MonotonicProgress.hpp"
#include "Rivulet/hub/detail/HubLog.hpp"
#include "Rivulet/ml/MLModelConfigurationUtils.hpp"
#include "Rivulet/models/ModelNames.hpp"
#include "platform/core/Files.hpp"
#include "platform/ml/Model.hpp"

namespace rivulet {
namespace {

namespace fs = std::filesystem;

std::string milliseconds(std::chrono::steady_clock::duration elapsed) {
  // snprintf cuts a longer text to the buffer instead of overrunning it; 1234.567 ms gives
  // "1234.57".
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", std::chrono::duration<double, std::milli>(elapsed).count());
  return text;
}

// One attempt: brings missing files, then loads every named model.
class Attempt {
 public:
  Attempt(const CompiledModelLoader::Options& options, ProgressHandler progress, std::stop_token stop)
      : options_(options),
        folderName_(options.repo.folderName()),
        repoFolder_(options.directory / folderName_),
        progress_(std::move(progress)),
        stop_(std::move(stop)) {}

  CompiledModelLoader::Models operator()() const {
    SystemInfo::logOnce(downloadLogger());
    platform::files::createDirectories(options_.directory, 0755);
    ensureFiles();
    return compileAll();
  }

 private:
  // The check covers the variant's required names plus the caller's, so a model needed by the
  // repository but not asked for still triggers a fetch. The fetch gets the caller's names as its
  // required files and the absent ones for its message.
  void ensureFiles() const {
    const ModelNameSet wanted(options_.modelNames.begin(), options_.modelNames.end());
    ModelNameSet all = ModelNames::getRequiredModelNames(options_.repo, options_.variant);
    all.insert(wanted.begin(), wanted.end());

    const auto missing = ModelCache::missingModels(repoFolder_, all);
    if (!missing.empty()) {
      LoadRecovery::fetchAbsent({.repo = options_.repo,
                                 .modelsDirectory = options_.directory,
                                 .requiredFiles = wanted,
                                 .variant = options_.variant,
                                 .config = options_.config},
                                {.names = missing,
                                 .absence = "missing",
                                 .note = "Models not found in cache at " + repoFolder_.string()},
                                progress_, stop_);
    } else {
      downloadLogger().info("Found " + folderName_ + " locally, no download needed");
      // 0.5 is also what compile reports for its first model, so the two stages join without a
      // jump.
      if (progress_) progress_(DownloadProgress{0.5, DownloadPhase::downloading(0, 0)});
    }
  }

  CompiledModelLoader::Models compileAll() const {
    // The copy swaps in the wrapped handler; passing options_ itself would report through the
    // caller's raw one.
    CompiledModelLoader::Options reporting = options_;
    reporting.progress = progress_;
    return CompiledModelLoader::compile(reporting);
  }

  // Held by reference, so the options must outlive the attempt. Members initialise in declaration
  // order, and repoFolder_ reads the two above it.
  const CompiledModelLoader::Options& options_;
  const std::string folderName_;
  const fs::path repoFolder_;
  const ProgressHandler progress_;
  const std::stop_token stop_;
};

}  // namespace

CompiledModelLoader::Models CompiledModelLoader::load(const Options& options, std::stop_token stop) {
  SystemInfo::logOnce(downloadLogger());
  // The progress wrapper is made once, outside the callback, so every run of the attempt shares
  // its state.
  const Attempt attempt(options, monotonicProgress(options.progress), std::move(stop));
  Models models;
  // models is assigned only when an attempt returns; one that throws leaves it untouched.
  LoadRecovery::runRound({.repoFolder = options.directory / options.repo.folderName(),
                          .attempt = [&] { models = attempt(); },
                          .diagnose =
                              [&] {
                                // The same union of names that ensureFiles checks.
                                ModelNameSet names =
                                    ModelNames::getRequiredModelNames(options.repo, options.variant);
                                names.insert(options.modelNames.begin(), options.modelNames.end());
                                LoadFailureDiagnosis::log(options.repo, options.directory, names);
                              }});
  return models;
}

CompiledModelLoader::Models CompiledModelLoader::compile(const Options& options) {
  const fs::path repoFolder = options.directory / options.repo.folderName();
  const platform::ModelConfiguration configuration =
      MLModelConfigurationUtils::defaultConfiguration(options.computeUnits);
  CompiledModelLoader::Models models;
  const auto& names = options.modelNames;
  const auto count = static_cast<double>(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    // A malformed folder throws here, before its model is reported or loaded.
    ModelCache::validateCompiledModelLayout(repoFolder / name, name);
    // Four models report 0.5, 0.625, 0.75 and 0.875 as each starts. With no names the loop is
    // skipped, so count is never a zero divisor.
    if (options.progress)
      options.progress(
          DownloadProgress{0.5 + (static_cast<double>(i) * 0.5) / count, DownloadPhase::compiling(name)});
    const auto started = std::chrono::steady_clock::now();
    // A copy for each model keeps the bfloat16 choice from reaching the others.
    platform::ModelConfiguration chosen = configuration;
    const auto& lowered = options.bfloat16ConvolutionModels;
    chosen.bfloat16Convolutions = std::find(lowered.begin(), lowered.end(), name) != lowered.end();
    auto model = platform::Model::load(repoFolder / name, chosen);
    const auto elapsed = std::chrono::steady_clock::now() - started;
    // A name listed twice is loaded twice and the later model stays.
    models[name] = std::move(model);
    downloadLogger().info("Compiled model " + name + " in " + milliseconds(elapsed) +
                          " ms :: " + SystemInfo::summary());
  }
  if (options.progress) options.progress(DownloadProgress{1.0, DownloadPhase::compiling("")});
  return models;
}

}  // namespace rivulet
