/*
 * Maps each model variant to its names, engine family, repository and window settings, and builds
 * the engine that fits. The names, family and repository come from one table, which the search by
 * raw value reads too. The three window lookups each answer for their own family and return
 * nothing for the others; createManager() relies on this and tries them in turn.
 */
#include "Rivulet/asr/streaming/StreamingModelVariant.hpp"

#include "Rivulet/asr/streaming/StreamingAsrError.hpp"
#include "Rivulet/asr/streaming/StreamingEouAsrManager.hpp"
#include "Rivulet/asr/streaming/StreamingNemotronAsrManager.hpp"
#include "Rivulet/asr/streaming/UnifiedEngines.hpp"

namespace rivulet {
namespace {

// The pointers refer to string literals, so an entry can be copied and returned without owning
// anything.
struct Entry {
  const char* rawValue;
  const char* displayName;
  StreamingModelVariant::EngineFamily family;
  Repo::Case repo;
};

// A value without a case of its own falls out of the switch and is described as the offline
// variant, so a new enumerator needs its case here.
Entry entry(StreamingModelVariant::Case value) {
  using Family = StreamingModelVariant::EngineFamily;
  switch (value) {
    case StreamingModelVariant::parakeetEou160ms:
      return {"parakeet-eou-160ms", "Parakeet EOU 120M (160ms)", Family::parakeetEou, Repo::parakeetEou160};
    case StreamingModelVariant::parakeetEou320ms:
      return {"parakeet-eou-320ms", "Parakeet EOU 120M (320ms)", Family::parakeetEou, Repo::parakeetEou320};
    case StreamingModelVariant::parakeetEou1280ms:
      return {"parakeet-eou-1280ms", "Parakeet EOU 120M (1280ms)", Family::parakeetEou,
              Repo::parakeetEou1280};
    case StreamingModelVariant::nemotron2240ms:
      return {"nemotron-2240ms", "Nemotron 0.6B (2240ms)", Family::nemotron, Repo::nemotronStreaming2240};
    case StreamingModelVariant::nemotron1120ms:
      return {"nemotron-1120ms", "Nemotron 0.6B (1120ms)", Family::nemotron, Repo::nemotronStreaming1120};
    case StreamingModelVariant::nemotron560ms:
      return {"nemotron-560ms", "Nemotron 0.6B (560ms)", Family::nemotron, Repo::nemotronStreaming560};
    // The unified variants share one repository and differ only in how the engine is windowed.
    case StreamingModelVariant::parakeetUnified2080ms:
      return {"parakeet-unified-2080ms", "Parakeet Unified 0.6B (2080ms)", Family::parakeetUnified,
              Repo::parakeetUnified};
    case StreamingModelVariant::parakeetUnified1120ms:
      return {"parakeet-unified-1120ms", "Parakeet Unified 0.6B (1120ms)", Family::parakeetUnified,
              Repo::parakeetUnified};
    case StreamingModelVariant::parakeetUnified320ms:
      return {"parakeet-unified-320ms", "Parakeet Unified 0.6B (320ms)", Family::parakeetUnified,
              Repo::parakeetUnified};
    case StreamingModelVariant::parakeetUnified640ms:
      return {"parakeet-unified-640ms", "Parakeet Unified 0.6B (640ms)", Family::parakeetUnified,
              Repo::parakeetUnified};
    case StreamingModelVariant::parakeetUnifiedOffline15s:
      break;
  }
  return {"parakeet-unified-offline-15s", "Parakeet Unified 0.6B (offline 15s batch)",
          Family::parakeetUnified, Repo::parakeetUnified};
}

// Sets just these two fields; the others keep the defaults of UnifiedConfig.
UnifiedConfig unified(std::int64_t chunkFrames, std::int64_t rightFrames) {
  UnifiedConfig config;
  config.chunkFrames = chunkFrames;
  config.rightFrames = rightFrames;
  return config;
}

}  // namespace

// Compares with each variant in allCases, so one missing from that list is never found. The match
// is exact: "parakeet-eou-320ms" is found, while "Parakeet-EOU-320ms" gives nullopt.
std::optional<StreamingModelVariant> StreamingModelVariant::fromRawValue(std::string_view rawValue) {
  for (const Case value : allCases)
    if (rawValue == entry(value).rawValue) return StreamingModelVariant(value);
  return std::nullopt;
}

std::string StreamingModelVariant::rawValue() const { return entry(value_).rawValue; }
std::string StreamingModelVariant::displayName() const { return entry(value_).displayName; }
StreamingModelVariant::EngineFamily StreamingModelVariant::engineFamily() const {
  return entry(value_).family;
}
Repo StreamingModelVariant::repo() const { return entry(value_).repo; }

std::string StreamingModelVariant::rawValue(EngineFamily family) {
  switch (family) {
    case EngineFamily::parakeetEou:
      return "parakeet-eou";
    case EngineFamily::nemotron:
      return "nemotron";
    case EngineFamily::parakeetUnified:
      break;
  }
  return "parakeet-unified";
}

// Compares with the names rawValue() returns, so each is spelled in one place. The list of
// families is written out here and must grow with the enumeration.
std::optional<StreamingModelVariant::EngineFamily> StreamingModelVariant::engineFamilyFromRawValue(
    std::string_view rawValue) {
  for (const EngineFamily family :
       {EngineFamily::parakeetEou, EngineFamily::nemotron, EngineFamily::parakeetUnified})
    if (rawValue == StreamingModelVariant::rawValue(family)) return family;
  return std::nullopt;
}

// nullopt means that the variant belongs to another family, which createManager() uses to pick the
// engine.
std::optional<StreamingChunkSize> StreamingModelVariant::eouChunkSize() const {
  switch (value_) {
    case parakeetEou160ms:
      return StreamingChunkSize::ms160;
    case parakeetEou320ms:
      return StreamingChunkSize::ms320;
    case parakeetEou1280ms:
      return StreamingChunkSize::ms1280;
    default:
      return std::nullopt;
  }
}

std::optional<NemotronChunkSize> StreamingModelVariant::nemotronChunkSize() const {
  switch (value_) {
    case nemotron2240ms:
      return NemotronChunkSize::ms2240;
    case nemotron1120ms:
      return NemotronChunkSize::ms1120;
    case nemotron560ms:
      return NemotronChunkSize::ms560;
    default:
      return std::nullopt;
  }
}

// The two numbers add up to the duration in the variant's name at 80 ms a frame: 13 + 13 = 26
// frames are 2080 ms, and 7 + 1 = 8 are 640 ms. The offline variant gets nullopt, although it is a
// unified one, so that it is not built as a streaming engine.
std::optional<UnifiedConfig> StreamingModelVariant::unifiedConfig() const {
  switch (value_) {
    case parakeetUnified2080ms:
      return unified(13, 13);
    case parakeetUnified1120ms:
      return unified(7, 7);
    case parakeetUnified320ms:
      return unified(2, 2);
    case parakeetUnified640ms:
      return unified(7, 1);
    default:
      return std::nullopt;
  }
}

// Without a configuration the engine gets a default-constructed one. At most one of the lookups
// below answers for a variant, so their order does not change the result.
std::shared_ptr<StreamingAsrManager> StreamingModelVariant::createManager(
    const std::optional<platform::ModelConfiguration>& configuration) const {
  const platform::ModelConfiguration chosen = configuration.value_or(platform::ModelConfiguration{});
  // These engines start with a debounce time of 1280 ms and without collecting debug features.
  if (const auto chunkSize = eouChunkSize())
    return std::make_shared<StreamingEouAsrManager>(chosen, *chunkSize, 1280, false);
  if (const auto chunkSize = nemotronChunkSize())
    return std::make_shared<StreamingNemotronAsrManager>(chosen, *chunkSize);
  if (const auto unifiedWindow = unifiedConfig()) return makeStreamingUnifiedEngine(chosen, *unifiedWindow);
  // Tested by value because unifiedConfig() gives nothing for it. Its frame counts equal those of
  // the 2080 ms variant, but they go to the offline engine.
  if (value_ == parakeetUnifiedOffline15s) return makeOfflineUnifiedEngine(chosen, unified(13, 13));
  // Reached only by a value that none of the branches above accepts.
  throw StreamingAsrError::notBuiltYet(displayName() + " engine");
}

}  // namespace rivulet
