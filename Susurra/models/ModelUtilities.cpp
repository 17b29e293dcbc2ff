/*
 * Answers the questions that come up before a model is loaded: what a device supports, which
 * variant a set of dimensions belongs to, which tokenizer goes with it, and which folders of a
 * file listing hold models. The folder functions rest on the variant descriptions and on the
 * declaration order of kAllModelVariants, so changing either changes both the filter and the sort.
 */
#include "Susurra/models/ModelUtilities.hpp"

#include <algorithm>
#include <optional>

#include "Susurra/models/Constants.hpp"
#include "Tallow/core/Logging.hpp"

namespace susurra::ModelUtilities {
namespace {

// Gives an index into kAllModelVariants, or its size when nothing matches, so unknown folders sort
// last. "openai_whisper-small.en" contains "small" and gets 4.
std::size_t sizeRank(const std::string& folder) {
  for (std::size_t i = 0; i < kAllModelVariants.size(); ++i) {
    if (folder.find(description(kAllModelVariants[i])) != std::string::npos) {
      // The first description in declaration order wins, so "tiny.en" ranks with "tiny" and
      // every large folder with "large".
      return i;
    }
  }
  return kAllModelVariants.size();
}

}  // namespace

ModelSupport modelSupport(const std::string& deviceIdentifier, const ModelSupportConfig* config) {
  const ModelSupportConfig& table = config ? *config : Constants::fallbackModelSupportConfig();
  return table.modelSupport(deviceIdentifier);
}

// The vocabulary size picks the family and the encoder width picks the size within it. Width 1280
// gives largev2, so plain `large` is never returned, and 51866 gives largev3 whatever the width.
// An unknown width falls back to the family's base model without a log line.
ModelVariant detectVariant(std::int64_t logitsDim, std::int64_t encoderDim) {
  switch (logitsDim) {
    case 51864:
      switch (encoderDim) {
        case 384:
          return ModelVariant::tinyEn;
        case 512:
          return ModelVariant::baseEn;
        case 768:
          return ModelVariant::smallEn;
        case 1024:
          return ModelVariant::mediumEn;
        default:
          return ModelVariant::baseEn;
      }
    case 51865:
      switch (encoderDim) {
        case 384:
          return ModelVariant::tiny;
        case 512:
          return ModelVariant::base;
        case 768:
          return ModelVariant::small;
        case 1024:
          return ModelVariant::medium;
        case 1280:
          return ModelVariant::largev2;
        default:
          return ModelVariant::base;
      }
    case 51866:
      return ModelVariant::largev3;
    default:
      tallow::Logging::error("Unrecognized vocabulary size: " + std::to_string(logitsDim) +
                             ", defaulting to base variant");
      return ModelVariant::base;
  }
}

std::string tokenizerNameForVariant(ModelVariant variant) { return "openai/whisper-" + description(variant); }

std::vector<std::string> formatModelFiles(const std::vector<std::string>& paths) {
  std::vector<std::string> patterns;
  for (ModelVariant variant : kAllModelVariants) {
    std::string text = description(variant);
    // The slash ties a smaller size to the end of the folder name, so "openai_whisper-tiny/"
    // passes and "openai_whisper-tiny_x/" does not. Large names carry no slash and may have a
    // suffix, as in "large-v3_turbo".
    patterns.push_back(text.find("large") != std::string::npos ? text : text + "/");
  }
  std::vector<std::string> folders;
  for (const auto& path : paths) {
    // A path without a slash is taken whole, as find then returns npos.
    std::string folder = path.substr(0, path.find('/')) + "/";
    bool keep = std::any_of(patterns.begin(), patterns.end(),
                            [&](const std::string& p) { return folder.find(p) != std::string::npos; });
    if (!keep) continue;
    folder.pop_back();
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
  }
  // Equal ranks fall back to text order, which puts "openai_whisper-tiny" before
  // "openai_whisper-tiny.en", and both before "openai_whisper-base".
  std::sort(folders.begin(), folders.end(), [](const std::string& a, const std::string& b) {
    std::size_t ra = sizeRank(a), rb = sizeRank(b);
    return ra != rb ? ra < rb : a < b;
  });
  return folders;
}

}  // namespace susurra::ModelUtilities
