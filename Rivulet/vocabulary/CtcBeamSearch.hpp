// CTC prefix beam search: several collapsed token prefixes are kept per frame instead of one
// greedy path, optionally scored by an ARPA bigram word model as words complete. Works in
// natural logarithms with 32-bit floats. Pure functions; thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Rivulet/asr/Vocabulary.hpp"
#include "Rivulet/vocabulary/ARPALanguageModel.hpp"
#include "Rivulet/vocabulary/CtcDecoding.hpp"

namespace rivulet {

// log(exp(a) + exp(b)), stable; -inf on one side gives the other.
float logAddExp(float a, float b);

// One hypothesis: a collapsed prefix with the log-probabilities of its alignments ending in
// blank and in its last token, and the language-model state.
struct CtcBeam {
  std::vector<std::int64_t> prefix;
  float pBlank = 0;
  float pNonBlank = 0;
  float lmScore = 0;
  std::vector<std::string> wordPieces;  // the word being spelled, not yet scored
  std::optional<std::string> prevWord;  // the last scored word: the next word's context

  float totalAcoustic() const { return logAddExp(pBlank, pNonBlank); }
  float total() const { return totalAcoustic() + lmScore; }
};

struct CtcBeamSearchOptions {
  const ARPALanguageModel* lm = nullptr;  // none: acoustic scores only
  std::int64_t beamWidth = 0;             // hypotheses kept after each frame
  float lmWeight = 0;                     // factor of a word's language-model log-probability
  float wordBonus = 0;                    // added for every scored word
  std::int64_t blankId = 0;
  std::int64_t tokenCandidates = 0;  // best non-blank tokens tried per frame
};

// The best prefix's text (decodeCtcTokenIds). A word is scored when the piece starting the
// next word (a "▁" piece) is appended, and the last one after the final frame. Frames must
// hold at least as many values as the first; empty input or a beam width of 0 gives "".
std::string ctcBeamSearch(const CtcLogProbs& logProbs, const Vocabulary& vocabulary,
                          const CtcBeamSearchOptions& options);
std::string ctcBeamSearch(const platform::MultiArray& logProbs, const Vocabulary& vocabulary,
                          const CtcBeamSearchOptions& options);

}  // namespace rivulet
