/*
 * Builds the required file names of the speaker families. The diarizer chooses between two fixed
 * sets by variant text. Sortformer and LSEEND compose each path from a variant and a precision or
 * step, and their default set gathers the paths over a list of variants; given a variant text,
 * their lookup returns a set of that one name instead.
 */
#include "Rivulet/models/ModelNamesSpeaker.hpp"

namespace rivulet::ModelNames {

namespace Diarizer {
const ModelNameSet& requiredModels() {
  static const ModelNameSet set = makeNameSet({segmentationFile, embeddingFile});
  return set;
}
ModelNameSet requiredNames(Repo, const std::optional<std::string>& variant) {
  // An empty optional never equals the constant, so a lookup without a variant gets the two-file
  // set. Either static set is copied into the result, so callers may change what they receive.
  return variant == OfflineDiarizer::variant ? OfflineDiarizer::requiredModels() : requiredModels();
}
}  // namespace Diarizer

namespace OfflineDiarizer {
const ModelNameSet& requiredModels() {
  static const ModelNameSet set =
      makeNameSet({segmentationFile, fbankFile, embeddingFile, pldaRhoFile, pldaParameters});
  return set;
}
}  // namespace OfflineDiarizer

namespace Sortformer {
std::string fileName(Variant variant, ModelPrecision precision) {
  return std::string(subdirectory(precision)) + "/" + std::string(name(variant)) + ".mlmodelc";
}

std::string bundle(Variant variant, ModelPrecision precision) { return fileName(variant, precision); }

// A configuration that carries no model variant has no bundle, so callers must test the result
// before using it.
std::optional<std::string> bundle(const SortformerConfig& config) {
  if (!config.modelVariant()) return std::nullopt;
  return fileName(*config.modelVariant(), config.precision);
}

std::string offlineBundle(ModelPrecision precision) {
  return std::string(subdirectory(precision)) + "/" + std::string(offlineModelName) + ".mlmodelc";
}

SortformerConfig defaultConfiguration(Variant variant) {
  // Without a default label, a compiler that checks enum switches can report a variant added
  // without a case. The return after the switch covers values outside the enumerators.
  switch (variant) {
    case Variant::fastV2:
      return SortformerConfig::fastV2();
    case Variant::fastV2_1:
      return SortformerConfig::fastV2_1();
    case Variant::balancedV2:
      return SortformerConfig::balancedV2();
    case Variant::balancedV2_1:
      return SortformerConfig::balancedV2_1();
    case Variant::highContextV2:
      return SortformerConfig::highContextV2();
    case Variant::highContextV2_1:
      return SortformerConfig::highContextV2_1();
    case Variant::efficientV2_1:
      return SortformerConfig::efficientV2_1();
  }
  return SortformerConfig::defaultPreset();
}

bool isCompatible(Variant variant, const SortformerConfig& config) {
  return defaultConfiguration(variant).isCompatible(config);
}

const ModelNameSet& requiredModels() {
  static const ModelNameSet set = [] {
    ModelNameSet names;
    // The precision is left out here, so the set has one path per variant, not one per precision.
    for (Variant variant : kAllVariants) names.insert(fileName(variant));
    return names;
  }();
  return set;
}
ModelNameSet requiredNames(Repo, const std::optional<std::string>& variant) {
  // The text is used unchanged as the required name, so it must already include the folder and
  // ".mlmodelc", as fileName produces them.
  return variant ? ModelNameSet{*variant} : requiredModels();
}
}  // namespace Sortformer

namespace LSEEND {
std::string_view name(Variant variant) {
  namespace files = platform::contract::lseend;
  // The function returns a view, so the joined strings need static storage; views into ordinary
  // locals would dangle after the return.
  static const std::string ami = std::string(files::modelPrefix) + std::string(files::variants::ami);
  static const std::string callhome =
      std::string(files::modelPrefix) + std::string(files::variants::callhome);
  static const std::string dihard2 = std::string(files::modelPrefix) + std::string(files::variants::dihard2);
  static const std::string dihard3 = std::string(files::modelPrefix) + std::string(files::variants::dihard3);
  switch (variant) {
    case Variant::ami:
      return ami;
    case Variant::callhome:
      return callhome;
    case Variant::dihard2:
      return dihard2;
    case Variant::dihard3:
      return dihard3;
  }
  return dihard3;
}

Repo repo(Variant variant) {
  switch (variant) {
    case Variant::ami:
      return Repo::lseendAmi;
    case Variant::callhome:
      return Repo::lseendCallHome;
    case Variant::dihard2:
      return Repo::lseendDihard2;
    case Variant::dihard3:
      return Repo::lseendDihard3;
  }
  return Repo::lseendDihard3;
}

std::optional<StepSize> stepSize(int rawValue) {
  // The range is checked before the cast, so a number outside 1 to 5 gives nullopt and never
  // becomes a StepSize.
  if (rawValue < 1 || rawValue > 5) return std::nullopt;
  return static_cast<StepSize>(rawValue);
}

// The enumerator's value counts hundreds of milliseconds: 1 becomes "100ms" and 5 becomes "500ms".
std::string description(StepSize step) { return std::to_string(static_cast<int>(step)) + "00ms"; }

std::string name(Variant variant, StepSize step) {
  return std::string(name(variant)) + "_" + description(step);
}

// The step appears twice, as folder and as name suffix: for step value 1 the path is "100ms/", the
// variant's name, then "_100ms.mlmodelc".
std::string fileName(Variant variant, StepSize step) {
  return description(step) + "/" + name(variant, step) + ".mlmodelc";
}

std::vector<std::string> bundle(Variant variant, StepSize step) { return {fileName(variant, step)}; }

const std::vector<std::string>& defaultBundle() {
  // Built on the first call and kept for the life of the process, so the returned reference stays
  // valid.
  static const std::vector<std::string> names = bundle(defaultVariant, defaultStep);
  return names;
}

const ModelNameSet& requiredModels() {
  static const ModelNameSet set = [] {
    ModelNameSet names;
    for (Variant variant : kAllVariants) {
      for (StepSize step : kAllStepSizes) names.insert(fileName(variant, step));
    }
    return names;
  }();
  return set;
}
ModelNameSet requiredNames(Repo, const std::optional<std::string>& variant) {
  // Here the extension is appended, unlike in Sortformer, so the text must come without it:
  // "100ms/x" becomes "100ms/x.mlmodelc", whereas a result of fileName would end in the extension
  // twice.
  return variant ? ModelNameSet{*variant + ".mlmodelc"} : requiredModels();
}
}  // namespace LSEEND

}  // namespace rivulet::ModelNames
