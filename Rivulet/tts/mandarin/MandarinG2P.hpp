// Mandarin text into the Kokoro Mandarin phoneme string: numbers as hanzi numerals,
// punctuation normalized, then at each position the user lexicon, the phrase dictionary, or
// runs of other hanzi cut into words by the segmenter and read character by character;
// polyphones go to the polyphone model; erhua and tone sandhi run over each run of
// syllables up to the next text, and syllables become the Kokoro Mandarin phonemes: bopomofo
// with tone digits. A copyable
// value; its polyphone model is shared and serializes its own predictions.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Rivulet/tts/mandarin/MandarinCustomLexicon.hpp"
#include "Rivulet/tts/mandarin/MandarinG2pwModel.hpp"
#include "Rivulet/tts/mandarin/MandarinJiebaHmm.hpp"
#include "Rivulet/tts/mandarin/MandarinPinyinDict.hpp"

namespace rivulet {

class MandarinG2P {
 public:
  struct Pinyin {
    std::vector<std::string> readings;  // tone-marked
    int hanziCount = 1;
  };
  struct Syllables {
    std::vector<MandarinSyllable> syllables;
  };
  struct Punctuation {
    std::string text;
  };
  struct Literal {
    std::string text;
  };
  struct BopomofoOverride {
    std::string text;
  };
  using Segment = std::variant<Pinyin, Syllables, Punctuation, Literal, BopomofoOverride>;
  struct PolyphoneTarget {
    std::size_t segmentIdx = 0;
    std::size_t charPos = 0;
  };
  struct SegmentResult {
    std::vector<Segment> segments;
    std::vector<PolyphoneTarget> polyphoneTargets;
  };

  MandarinG2P(MandarinPinyinDict dict, std::optional<MandarinJiebaHmm> jiebaHmm = std::nullopt,
              std::shared_ptr<MandarinG2pwModel> g2pw = nullptr, MandarinCustomLexicon customLexicon = {});

  // Throws MandarinInputError for empty text or when nothing was produced.
  std::string phonemize(std::string_view text) const;
  SegmentResult segment(const std::vector<std::string>& chars) const;

  static bool looksLikeHanzi(std::string_view text);
  static std::string normalizeText(std::string_view text);

  MandarinCustomLexicon customLexicon;
  const MandarinPinyinDict& dict() const { return *dict_; }
  bool hasSegmenter() const { return jiebaHmm_.has_value(); }
  bool hasPolyphoneModel() const { return g2pw_ != nullptr; }

 private:
  std::shared_ptr<const MandarinPinyinDict> dict_;
  std::optional<MandarinJiebaHmm> jiebaHmm_;
  std::shared_ptr<MandarinG2pwModel> g2pw_;
};

}  // namespace rivulet
