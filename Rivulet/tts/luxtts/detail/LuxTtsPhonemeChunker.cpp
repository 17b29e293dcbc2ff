/*
 * Cuts greedily with the help of running id counts: from each start it takes the last clause end
 * that fits, or failing that the last space, and goes on from there. Scalars missing from the
 * tokenizer's table cost nothing, in step with the lookup that skips them. A stretch that fits no
 * boundary at all raises an error instead of being split.
 */
#include "Rivulet/tts/luxtts/detail/LuxTtsPhonemeChunker.hpp"

#include "Rivulet/tts/luxtts/LuxTtsError.hpp"
#include "Rivulet/tts/luxtts/LuxTtsTokenizer.hpp"
#include "platform/core/Unicode.hpp"

namespace rivulet::luxtts_detail {
namespace {

bool endsClause(char32_t c) { return std::u32string_view(U",.!?;:").find(c) != std::u32string_view::npos; }

}  // namespace

std::vector<std::string> chunkPhonemes(std::string_view phonemes, const LuxTtsTokenizer& tokenizer,
                                       std::size_t maxIds) {
  const std::u32string scalars = platform::unicode::decodeUtf8(phonemes);
  // ids[i]: the ids of scalars [0, i).
  std::vector<std::size_t> ids(scalars.size() + 1, 0);
  for (std::size_t i = 0; i < scalars.size(); ++i)
    ids[i + 1] =
        ids[i] + (tokenizer.tokenToId().contains(platform::unicode::encodeUtf8(std::u32string(1, scalars[i])))
                      ? 1
                      : 0);

  std::vector<std::string> pieces;
  const auto emit = [&](std::size_t from, std::size_t to) {
    // Trimming can only lower the number of ids, so a piece that fitted before still fits. A piece
    // of nothing but white space is dropped.
    const std::string piece(platform::unicode::trimWhitespace(
        platform::unicode::encodeUtf8(std::u32string_view(scalars).substr(from, to - from))));
    if (!piece.empty()) pieces.push_back(piece);
  };
  std::size_t from = 0;
  while (from < scalars.size()) {
    while (from < scalars.size() && scalars[from] == U' ') ++from;
    if (from == scalars.size()) break;
    if (ids[scalars.size()] - ids[from] <= maxIds) {
      emit(from, scalars.size());
      break;
    }
    // The farthest cut that fits: after clause punctuation, else before a space.
    std::size_t clauseCut = 0, wordCut = 0;
    // The counts do not fall as `to` grows, so the first overflow ends the search. With maxIds 5
    // and all scalars known, "ab cd ef" sets wordCut to 2, then 5, giving "ab cd" and "ef".
    for (std::size_t to = from + 1; to <= scalars.size() && ids[to] - ids[from] <= maxIds; ++to) {
      // The cut lies behind the mark, so the punctuation stays with the clause it closes.
      if (endsClause(scalars[to - 1])) clauseCut = to;
      if (to < scalars.size() && scalars[to] == U' ') wordCut = to;
    }
    // A clause end wins even when a later space would fill the piece better: with maxIds 6, "a, bc
    // de" is cut after the comma.
    const std::size_t cut = clauseCut ? clauseCut : wordCut;
    // Zero can only mean that no cut was found, since both cuts lie beyond `from`. For the same
    // reason each round moves forward.
    if (cut == 0) {
      std::size_t wordEnd = from;
      while (wordEnd < scalars.size() && scalars[wordEnd] != U' ') ++wordEnd;
      throw LuxTtsError::inputTooLong("a word of " + std::to_string(ids[wordEnd] - ids[from]) +
                                      " phoneme ids exceeds the " + std::to_string(maxIds) +
                                      " one call takes beside the prompt");
    }
    emit(from, cut);
    from = cut;
  }
  return pieces;
}

}  // namespace rivulet::luxtts_detail
