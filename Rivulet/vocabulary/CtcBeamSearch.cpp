/*
 * Decodes CTC log-probabilities into text with a prefix beam search, optionally guided by a word
 * language model. For each frame, every beam is continued by the blank and by the strongest
 * tokens; NextBeams adds up paths that reach the same prefix and cuts the result to the beam width
 * for the next frame. Language-model scores are added a whole word at a time, when a following
 * piece opens a new word or after the last frame. The best remaining prefix is then turned into
 * text.
 */
#include "Rivulet/vocabulary/CtcBeamSearch.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>

namespace rivulet {
namespace {

constexpr float kNegInf = -std::numeric_limits<float>::infinity();
const std::string kWordMark = "\u2581";

// Prefixes in the order their beams were created, so pruning ties stay stable.
class NextBeams {
 public:
  // The pointer goes into a vector, so it is valid only until merge appends another beam.
  CtcBeam* find(const std::vector<std::int64_t>& prefix) {
    const auto found = index_.find(prefix);
    return found == index_.end() ? nullptr : &beams_[found->second];
  }

  // Adds `value` to the blank- or token-ending field of the prefix's beam; a new beam takes
  // `state`'s language-model fields.
  void merge(const std::vector<std::int64_t>& prefix, bool endsInBlank, float value, const CtcBeam& state) {
    // Different paths to one prefix are alternatives, so their probabilities add. The
    // language-model fields stay those of the path that created the beam.
    if (CtcBeam* beam = find(prefix)) {
      float& field = endsInBlank ? beam->pBlank : beam->pNonBlank;
      field = logAddExp(field, value);
      return;
    }
    CtcBeam beam = state;
    beam.prefix = prefix;
    beam.pBlank = endsInBlank ? value : kNegInf;
    beam.pNonBlank = endsInBlank ? kNegInf : value;
    index_.emplace(prefix, beams_.size());
    beams_.push_back(std::move(beam));
  }

  // Sorting breaks the positions held in index_, so this consumes the object; it is callable only
  // on an rvalue. A width of zero or less leaves no beams.
  std::vector<CtcBeam> pruned(std::int64_t width) && {
    std::stable_sort(beams_.begin(), beams_.end(),
                     [](const CtcBeam& a, const CtcBeam& b) { return a.total() > b.total(); });
    if (static_cast<std::int64_t>(beams_.size()) > width)
      beams_.resize(static_cast<std::size_t>(std::max<std::int64_t>(width, 0)));
    return std::move(beams_);
  }

 private:
  std::vector<CtcBeam> beams_;
  std::map<std::vector<std::int64_t>, std::size_t> index_;
};

std::string joined(const std::vector<std::string>& pieces) {
  std::string word;
  for (const auto& piece : pieces) word += piece;
  return word;
}

// The language-model state of `beam` extended by `piece`.
CtcBeam extendedState(const CtcBeam& beam, const std::string& piece, const CtcBeamSearchOptions& options) {
  // Prefix and acoustic fields are left for merge to fill in.
  CtcBeam state;
  state.lmScore = beam.lmScore;
  state.wordPieces = beam.wordPieces;
  state.prevWord = beam.prevWord;
  if (options.lm == nullptr) return state;
  if (piece.starts_with(kWordMark)) {
    const std::string word = joined(beam.wordPieces);
    if (!word.empty()) {
      state.lmScore += options.wordBonus + options.lmWeight * options.lm->score(word, beam.prevWord);
      state.prevWord = word;
    }
    const std::string rest = piece.substr(kWordMark.size());
    state.wordPieces.clear();
    // A bare mark leaves the list empty, and the next unmarked piece begins the word.
    if (!rest.empty()) state.wordPieces.push_back(rest);
  } else {
    state.wordPieces.push_back(piece);
  }
  return state;
}

// A frame shorter than the first reads as -inf past its end.
float valueAt(const std::vector<float>& frame, std::int64_t id) {
  return id < static_cast<std::int64_t>(frame.size()) ? frame[static_cast<std::size_t>(id)] : kNegInf;
}

std::vector<std::int64_t> candidateTokens(const std::vector<float>& frame, std::int64_t size,
                                          std::int64_t blankId, std::int64_t count) {
  std::vector<std::int64_t> ids;
  // The blank is left out because the search extends every beam by it separately. Equal values
  // keep the lower id first.
  for (std::int64_t id = 0; id < size; ++id)
    if (id != blankId) ids.push_back(id);
  std::stable_sort(ids.begin(), ids.end(),
                   [&](std::int64_t a, std::int64_t b) { return valueAt(frame, a) > valueAt(frame, b); });
  if (static_cast<std::int64_t>(ids.size()) > count)
    ids.resize(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
  return ids;
}

}  // namespace

float logAddExp(float a, float b) {
  // Without these two returns, two -inf inputs would give -inf minus -inf, which is NaN.
  if (a == kNegInf) return b;
  if (b == kNegInf) return a;
  const float m = a > b ? a : b;
  // Factoring out the larger value avoids underflow: for two inputs of -1000 a direct exp gives 0,
  // while this gives -1000 + log 2, about -999.31.
  return m + std::log(std::exp(a - m) + std::exp(b - m));
}

std::string ctcBeamSearch(const CtcLogProbs& logProbs, const Vocabulary& vocabulary,
                          const CtcBeamSearchOptions& options) {
  if (logProbs.empty() || logProbs.front().empty()) return {};
  // The first frame fixes the token range; extra entries in a longer later frame are not
  // considered.
  const auto size = static_cast<std::int64_t>(logProbs.front().size());
  // One empty prefix with log-probability 0, that is probability 1, so the first frame's values
  // carry over unchanged.
  std::vector<CtcBeam> beams{CtcBeam{{}, 0.0f, kNegInf, 0.0f, {}, std::nullopt}};
  for (const auto& frame : logProbs) {
    const bool blankInFrame =
        options.blankId >= 0 && options.blankId < static_cast<std::int64_t>(frame.size());
    const float blank = blankInFrame ? frame[static_cast<std::size_t>(options.blankId)] : kNegInf;
    const auto candidates = candidateTokens(frame, size, options.blankId, options.tokenCandidates);
    NextBeams next;
    for (const CtcBeam& beam : beams) {
      const float total = beam.totalAcoustic();
      // A blank adds no token, so paths with either ending continue under the same prefix.
      next.merge(beam.prefix, true, total + blank, beam);
      for (const std::int64_t token : candidates) {
        const float p = valueAt(frame, token);
        const auto piece = vocabulary.find(token);
        const CtcBeam state =
            extendedState(beam, piece == vocabulary.end() ? std::string() : piece->second, options);
        std::vector<std::int64_t> extended = beam.prefix;
        extended.push_back(token);
        // CTC collapses a repeated token unless a blank separates the two. If the prefix ends in
        // this token with probability 0.3 for a token ending and 0.1 for a blank ending, and the
        // token has 0.5, the unchanged prefix gains 0.15 and the one with the token doubled gains
        // 0.05. The unchanged prefix passes beam, not state, as no piece was added.
        if (!beam.prefix.empty() && beam.prefix.back() == token) {
          next.merge(beam.prefix, false, beam.pNonBlank + p, beam);
          next.merge(extended, false, beam.pBlank + p, state);
        } else {
          next.merge(extended, false, total + p, state);
        }
      }
    }
    beams = std::move(next).pruned(options.beamWidth);
  }
  // No later mark closes the last word, so it is scored here, before the choice below, which it
  // can change.
  if (options.lm != nullptr) {
    for (CtcBeam& beam : beams) {
      const std::string word = joined(beam.wordPieces);
      if (!word.empty())
        beam.lmScore += options.wordBonus + options.lmWeight * options.lm->score(word, beam.prevWord);
    }
  }
  const CtcBeam* best = nullptr;
  // The strict comparison keeps the earlier beam on a tie; best stays null when pruning left none,
  // giving an empty string.
  for (const CtcBeam& beam : beams)
    if (best == nullptr || beam.total() > best->total()) best = &beam;
  return best == nullptr ? std::string() : decodeCtcTokenIds(best->prefix, vocabulary);
}

std::string ctcBeamSearch(const platform::MultiArray& logProbs, const Vocabulary& vocabulary,
                          const CtcBeamSearchOptions& options) {
  return ctcBeamSearch(ctcFramesFromArray(logProbs), vocabulary, options);
}

}  // namespace rivulet
