// One custom-vocabulary term: the text as it should appear in a transcript, with its optional
// weight, alias spellings, token ids and similarity threshold. A plain value; safe to copy
// between threads.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace rivulet {

struct CustomVocabularyTerm {
  // Stores the arguments unchanged except `minSimilarity`, which is clamped into 0 to 1 (NaN
  // becomes 0), and derives `textLowercased` with the locale-independent lower-casing.
  explicit CustomVocabularyTerm(std::string text, std::optional<float> weight = std::nullopt,
                                std::optional<std::vector<std::string>> aliases = std::nullopt,
                                std::optional<std::vector<std::int64_t>> tokenIds = std::nullopt,
                                std::optional<std::vector<std::int64_t>> ctcTokenIds = std::nullopt,
                                std::optional<float> minSimilarity = std::nullopt);

  // The token ids the rescorer scores: `ctcTokenIds` when present, else `tokenIds`, else none.
  const std::vector<std::int64_t>& scoringTokens() const;

  std::string text;
  std::optional<float> weight;
  std::optional<std::vector<std::string>> aliases;
  std::optional<std::vector<std::int64_t>> tokenIds;
  std::optional<std::vector<std::int64_t>> ctcTokenIds;
  std::optional<float> minSimilarity;
  std::string textLowercased;  // derived from `text`, never serialized

  friend bool operator==(const CustomVocabularyTerm&, const CustomVocabularyTerm&) = default;
};

// {"text", "weight", "aliases", "tokenIds", "ctcTokenIds", "minSimilarity"}: "text" always,
// the others only when present. Reading requires "text"; null counts as absent; a value of the
// wrong kind throws platform::JsonFieldError.
void to_json(nlohmann::ordered_json& json, const CustomVocabularyTerm& term);
CustomVocabularyTerm termFromJson(const nlohmann::json& json);

}  // namespace rivulet
