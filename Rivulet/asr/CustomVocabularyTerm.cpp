/*
 * Builds vocabulary terms and converts them to and from JSON. Reading checks the type of each
 * field, then goes through the constructor, so a parsed term gets the same clamping and derived
 * lower-case text as one built in code. Optional fields stay distinct from empty ones in both
 * directions: an absent list is left out on writing, an empty one is written as an empty array.
 */
#include "Rivulet/asr/CustomVocabularyTerm.hpp"

#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/core/JsonFieldError.hpp"
#include "platform/core/JsonFields.hpp"
#include "platform/core/Unicode.hpp"

namespace rivulet {
namespace {

// Absent stays absent; 1.4 becomes 1 and -0.2 becomes 0.
std::optional<float> clamped(std::optional<float> value) {
  if (!value) return value;
  // NaN needs its own test because every ordered comparison with it is false, so it would pass
  // both range checks.
  if (std::isnan(*value) || *value < 0) return 0.0f;
  if (*value > 1) return 1.0f;
  return value;
}

std::optional<float> optionalFloat(const nlohmann::json& json, const char* key) {
  if (!platform::json_fields::hasValue(json, key)) return std::nullopt;
  return static_cast<float>(platform::json_fields::number(json, key));
}

std::optional<std::vector<std::int64_t>> optionalIds(const nlohmann::json& json, const char* key) {
  if (!platform::json_fields::hasValue(json, key)) return std::nullopt;
  const auto& array = platform::json_fields::member(json, key);
  if (!(array.is_array())) throw platform::JsonFieldError::mistyped(key, "an array of integers");
  std::vector<std::int64_t> ids;
  for (const auto& id : array) {
    // One wrong element rejects the whole list. A number written as 3.0 is a float to the JSON
    // library and is refused too.
    if (!(id.is_number_integer())) throw platform::JsonFieldError::mistyped(key, "an array of integers");
    ids.push_back(id.get<std::int64_t>());
  }
  return ids;
}

std::optional<std::vector<std::string>> optionalStrings(const nlohmann::json& json, const char* key) {
  if (!platform::json_fields::hasValue(json, key)) return std::nullopt;
  const auto& array = platform::json_fields::member(json, key);
  if (!(array.is_array())) throw platform::JsonFieldError::mistyped(key, "an array of strings");
  std::vector<std::string> strings;
  for (const auto& item : array) {
    if (!(item.is_string())) throw platform::JsonFieldError::mistyped(key, "an array of strings");
    strings.push_back(item.get<std::string>());
  }
  return strings;
}

}  // namespace

// The lower-casing reads this->text because the parameter of the same name has already been moved
// from. It relies on text being declared before textLowercased, since members are initialized in
// declaration order.
CustomVocabularyTerm::CustomVocabularyTerm(std::string text, std::optional<float> weight,
                                           std::optional<std::vector<std::string>> aliases,
                                           std::optional<std::vector<std::int64_t>> tokenIds,
                                           std::optional<std::vector<std::int64_t>> ctcTokenIds,
                                           std::optional<float> minSimilarity)
    : text(std::move(text)),
      weight(weight),
      aliases(std::move(aliases)),
      tokenIds(std::move(tokenIds)),
      ctcTokenIds(std::move(ctcTokenIds)),
      minSimilarity(clamped(minSimilarity)),
      textLowercased(platform::unicode::toLower(this->text)) {}

// Presence decides, not content: an empty ctcTokenIds still wins over a filled tokenIds. The
// reference points into this term, or to a static empty list, so it must not outlive the term or a
// change to the chosen list.
const std::vector<std::int64_t>& CustomVocabularyTerm::scoringTokens() const {
  static const std::vector<std::int64_t> none;
  if (ctcTokenIds) return *ctcTokenIds;
  if (tokenIds) return *tokenIds;
  return none;
}

void to_json(nlohmann::ordered_json& json, const CustomVocabularyTerm& term) {
  // Starting from a fresh object discards whatever the caller's value held; the ordered type then
  // keeps the keys in the order they are added.
  json = nlohmann::ordered_json::object();
  json["text"] = term.text;
  if (term.weight) json["weight"] = *term.weight;
  if (term.aliases) json["aliases"] = *term.aliases;
  if (term.tokenIds) json["tokenIds"] = *term.tokenIds;
  if (term.ctcTokenIds) json["ctcTokenIds"] = *term.ctcTokenIds;
  if (term.minSimilarity) json["minSimilarity"] = *term.minSimilarity;
}

CustomVocabularyTerm termFromJson(const nlohmann::json& json) {
  // The error names "terms" because a non-object here is a bad element of the surrounding list,
  // not a bad field.
  if (!json.is_object()) throw platform::JsonFieldError::mistyped("terms", "an array of objects");
  // A weight is taken as given, while minSimilarity is clamped by the constructor.
  return CustomVocabularyTerm(platform::json_fields::string(json, "text"), optionalFloat(json, "weight"),
                              optionalStrings(json, "aliases"), optionalIds(json, "tokenIds"),
                              optionalIds(json, "ctcTokenIds"), optionalFloat(json, "minSimilarity"));
}

}  // namespace rivulet
