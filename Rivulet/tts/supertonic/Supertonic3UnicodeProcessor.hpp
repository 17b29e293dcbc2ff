// Turns one chunk into the text encoder's input: the text normalized (compatibility
// decomposition, emoji removed, quotes, dashes and symbols rewritten, white space collapsed,
// a closing period), wrapped in its language tag unless the set takes plain text, then one
// token id per Unicode scalar through the unicode indexer, in a row of 128 with its mask.
// Immutable; thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Rivulet/tts/supertonic/Supertonic3TextForm.hpp"

namespace rivulet {

class Supertonic3UnicodeProcessor {
 public:
  struct Encoded {
    std::vector<std::vector<std::int64_t>> ids;         // one row of textTFixed ids per text
    std::vector<std::vector<std::vector<float>>> mask;  // per text a one-row matrix
    std::vector<std::int64_t> lengths;                  // scalars of each processed text
  };

  // indexer[v] is the token id of the scalar with value v ("unicode_indexer.json").
  explicit Supertonic3UnicodeProcessor(std::vector<std::int64_t> indexer,
                                       Supertonic3TextForm form = Supertonic3TextForm::languageTags)
      : indexer_(std::move(indexer)), form_(form) {}

  const std::vector<std::int64_t>& indexer() const { return indexer_; }

  // "<lang>" + normalized text + "</lang>", the code used as given; the plain form is the
  // normalized text alone.
  static std::string preprocess(std::string_view text, std::string_view lang,
                                Supertonic3TextForm form = Supertonic3TextForm::languageTags);
  // The normalized text alone, without its tags: empty when nothing speakable remains.
  static std::string normalize(std::string_view text);
  // The number of scalars preprocess() gives.
  static std::int64_t processedLength(std::string_view text, std::string_view lang,
                                      Supertonic3TextForm form = Supertonic3TextForm::languageTags);

  // Texts and their languages, pairwise (equal sizes). Throws Supertonic3Error:
  // unsupportedLanguage (checked before the text; the plain form speaks English only), emptyText, and
  // textTooLong when a processed text, tags included, has more than 128 scalars (it is never cut). A scalar
  // beyond the indexer's end gets id -1; positions after the text hold 0.
  Encoded encode(const std::vector<std::string>& texts, const std::vector<std::string>& languages) const;

  // Per length a one-row matrix: 1.0 in its first min(length, maxLen) places, 0.0 after.
  static std::vector<std::vector<std::vector<float>>> mask(const std::vector<std::int64_t>& lengths,
                                                           std::int64_t maxLen);

 private:
  std::vector<std::int64_t> indexer_;
  Supertonic3TextForm form_;
};

}  // namespace rivulet
