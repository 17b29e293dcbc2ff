// The fixed lineup of speech models the application offers, and the wider set the
// evaluation mode accepts. Immutable; thread-safe.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quedra {

enum class SpeedRating { slow, balanced, fast };
enum class AccuracyRating { lower, balanced, high };

// "Slow", "Balanced", "Fast" and "Lower", "Balanced", "High": raw values and display words.
std::string_view rawValue(SpeedRating rating);
std::string_view rawValue(AccuracyRating rating);
// Exact, case-sensitive match of the raw value; nullopt for any other text.
std::optional<SpeedRating> speedRatingFromRawValue(std::string_view text);
std::optional<AccuracyRating> accuracyRatingFromRawValue(std::string_view text);

struct SupportedModel {
  std::string id;
  std::string title;
  std::string downloadSize;
  std::string memoryCost;
  std::string speed;
  std::string tendencies;
  std::string languageNote;
  SpeedRating speedRating;
  AccuracyRating accuracyRating;
  friend bool operator==(const SupportedModel&, const SupportedModel&) = default;
};

namespace SupportedModels {

// The two offered models, in order; the first is the default model.
const std::vector<SupportedModel>& all();
// The lineup entry with exactly this id.
std::optional<SupportedModel> model(std::string_view id);
// True exactly for the two lineup ids.
bool isSupported(std::string_view id);
// Whisper variants loadable only by the evaluation mode, in order.
const std::vector<std::string>& evaluationOnlyIDs();
// The lineup ids plus the evaluation-only ids.
std::set<std::string> evaluationIDs();

}  // namespace SupportedModels
}  // namespace quedra
