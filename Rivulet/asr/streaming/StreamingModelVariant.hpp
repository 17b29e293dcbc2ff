// The named streaming engines a caller can choose, and the factory that builds a new,
// unloaded engine of one. A plain value; safe to share between threads.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "Rivulet/asr/StreamingEngineMaker.hpp"
#include "Rivulet/asr/streaming/NemotronChunkSize.hpp"
#include "Rivulet/asr/streaming/StreamingChunkSize.hpp"
#include "Rivulet/asr/streaming/UnifiedConfig.hpp"
#include "Rivulet/models/Repo.hpp"

namespace rivulet {

class StreamingModelVariant final : public StreamingEngineMaker {
 public:
  enum Case : std::uint8_t {
    parakeetEou160ms,
    parakeetEou320ms,
    parakeetEou1280ms,
    nemotron2240ms,
    nemotron1120ms,
    nemotron560ms,
    parakeetUnified2080ms,
    parakeetUnified1120ms,
    parakeetUnified320ms,
    parakeetUnified640ms,
    parakeetUnifiedOffline15s,
  };
  enum class EngineFamily { parakeetEou, nemotron, parakeetUnified };

  static constexpr std::array<Case, 11> allCases{
      parakeetEou160ms,     parakeetEou320ms,     parakeetEou1280ms,        nemotron2240ms,
      nemotron1120ms,       nemotron560ms,        parakeetUnified2080ms,    parakeetUnified1120ms,
      parakeetUnified320ms, parakeetUnified640ms, parakeetUnifiedOffline15s};

  constexpr StreamingModelVariant(Case value) : value_(value) {}  // NOLINT: a case is a variant
  // The variant whose rawValue() is `rawValue`; nullopt for any other text.
  static std::optional<StreamingModelVariant> fromRawValue(std::string_view rawValue);

  Case value() const { return value_; }
  std::string rawValue() const;
  std::string displayName() const override;
  EngineFamily engineFamily() const;
  Repo repo() const;
  static std::string rawValue(EngineFamily family);
  static std::optional<EngineFamily> engineFamilyFromRawValue(std::string_view rawValue);

  // Present only for the variant's own family.
  std::optional<StreamingChunkSize> eouChunkSize() const;
  std::optional<NemotronChunkSize> nemotronChunkSize() const;
  std::optional<UnifiedConfig> unifiedConfig() const;

  // A new engine of the variant, unloaded, with `configuration` or a default one. The
  // end-of-utterance engines debounce 1280 ms; the Parakeet Unified engines use the int8
  // encoder.
  std::shared_ptr<StreamingAsrManager> createManager(
      const std::optional<platform::ModelConfiguration>& configuration) const override;

  friend bool operator==(const StreamingModelVariant& a, const StreamingModelVariant& b) {
    return a.value_ == b.value_;
  }

 private:
  Case value_;
};

}  // namespace rivulet
