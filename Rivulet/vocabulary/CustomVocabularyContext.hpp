// A loaded custom vocabulary: its terms in file order and the thresholds that go with them,
// with the loaders for the two file formats. A plain value; the loaders keep no state and are
// thread-safe.
//
// File formats, chosen by content (`loadVocabularyFile`): a file whose first byte other than
// space, tab, LF or CR is "{" is JSON, anything else (empty files included) simple text.
// - JSON: {"alpha", "terms": [{"text", "weight", "aliases", "tokenIds", "ctcTokenIds",
//   "minSimilarity"}], "minCtcScore", "minSimilarity", "minCombinedConfidence",
//   "minTermLength"}; only "terms" and each term's "text" are required, null is absent,
//   unknown keys are ignored.
// - Simple text: one term a line; blank lines and lines starting with "#" are skipped; "term:
//   alias, alias" gives aliases (split at the first ":"). Terms get weight 10.
// Every term and alias is sanitized (VocabularyTermSanitizer); one that ends up empty is
// dropped. Absent thresholds take the defaults of ContextBiasingConstants.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "Rivulet/asr/CustomVocabularyTerm.hpp"
#include "Rivulet/vocabulary/CtcModelStore.hpp"

namespace rivulet {

// The JSON document as written; absent values stay absent.
struct CustomVocabularyConfig {
  std::optional<float> alpha;
  std::vector<CustomVocabularyTerm> terms;
  std::optional<float> minCtcScore;
  std::optional<float> minSimilarity;
  std::optional<float> minCombinedConfidence;
  std::optional<std::int64_t> minTermLength;
};

// Throws platform::JsonFieldError when "terms" is missing or a value has the wrong kind.
CustomVocabularyConfig vocabularyConfigFromJson(const nlohmann::json& json);
void to_json(nlohmann::ordered_json& json, const CustomVocabularyConfig& config);

struct CtcVocabulary;

struct CustomVocabularyContext {
  std::vector<CustomVocabularyTerm> terms;
  float alpha = 0;
  float minCtcScore = 0;
  float minSimilarity = 0;
  float minCombinedConfidence = 0;
  std::int64_t minTermLength = 0;

  // A context with no terms and the default thresholds.
  static CustomVocabularyContext withDefaults(std::vector<CustomVocabularyTerm> terms = {});

  // The JSON format. Throws VocabularyError (fileUnreadable, malformedFile); nothing partial.
  static CustomVocabularyContext load(const std::filesystem::path& file);
  // The simple text format. Throws VocabularyError (fileUnreadable, notUtf8).
  static CustomVocabularyContext loadFromSimpleFormat(const std::filesystem::path& file);
  // Either format, chosen by content; the errors of the chosen loader.
  static CustomVocabularyContext loadVocabularyFile(const std::filesystem::path& file);

  // Downloads and loads the variant's models, loads the vocabulary file and the tokenizer from
  // the variant's default folder, and gives every term its CTC token ids (`tokenIds` cleared);
  // a term that encodes to nothing is dropped. The first error is thrown unchanged.
  static CtcVocabulary loadWithCtcTokens(const std::filesystem::path& file, CtcModelVariant variant,
                                         CtcModelStore& store);
};

// A vocabulary with CTC token ids and the models they belong to.
struct CtcVocabulary {
  CustomVocabularyContext vocab;
  std::shared_ptr<const CtcModels> models;
};

}  // namespace rivulet
