/*
 * Splits text into vocabulary pieces by finding the segmentation with the highest sum of scores.
 * The constructor indexes the pieces by string and records the longest one; encode marks the
 * spaces, runs a dynamic program over scalar positions and follows back pointers to get the ids.
 * If no sequence of pieces covers the text, it looks scalars up one by one.
 */
#include "Rivulet/tts/common/SentencePieceTokenizer.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/core/Unicode.hpp"

namespace rivulet {
namespace {

constexpr std::string_view kWordMark = "\u2581";

// Byte offsets of the scalars of valid-or-not UTF-8 (an ill-formed byte counts as one).
std::vector<std::size_t> scalarOffsets(std::string_view text) {
  std::vector<std::size_t> offsets;
  std::size_t i = 0;
  while (i < text.size()) {
    offsets.push_back(i);
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte alone gives the length, and a stray continuation byte counts as 1. The min
    // below keeps a sequence cut off at the end inside the text.
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    i += std::min(length, text.size() - i);
  }
  // The closing offset makes offsets[k + 1] valid for the last scalar too.
  offsets.push_back(text.size());
  return offsets;
}

}  // namespace

SentencePieceTokenizer::SentencePieceTokenizer(std::span<const std::uint8_t> modelData)
    : SentencePieceTokenizer(SentencePieceProto::parse(modelData)) {}

SentencePieceTokenizer::SentencePieceTokenizer(std::vector<SentencePieceProto::Piece> pieces)
    : pieces_(std::move(pieces)) {
  for (std::size_t id = 0; id < pieces_.size(); ++id) {
    // The id is the position in the model. If two pieces share a string, the later id replaces the
    // earlier one.
    pieceToId_[pieces_[id].piece] = static_cast<int>(id);
    // Counted in scalars, the unit in which encode measures piece lengths.
    maxPieceLength_ = std::max(maxPieceLength_, platform::unicode::decodeUtf8(pieces_[id].piece).size());
  }
}

int SentencePieceTokenizer::pieceToId(std::string_view piece) const {
  const auto found = pieceToId_.find(piece);
  return found == pieceToId_.end() ? -1 : found->second;
}

std::vector<int> SentencePieceTokenizer::encode(std::string_view text) const {
  if (text.empty()) return {};
  // The text gets a mark in front and one for each space, so "a b" is searched as mark, a, mark,
  // b: four scalars.
  std::string marked(kWordMark);
  for (const char ch : text) {
    if (ch == ' ')
      marked += kWordMark;
    else
      marked += ch;
  }
  const auto offsets = scalarOffsets(marked);
  const std::size_t n = offsets.size() - 1;
  constexpr float minusInfinity = -std::numeric_limits<float>::infinity();
  // best[k] is the highest score of any split of the first k scalars, and back[k] holds the last
  // piece of that split and where it starts. Pieces only reach forward, so best[k] is final when
  // the loop gets to k.
  std::vector<float> best(n + 1, minusInfinity);
  struct Back {
    int id = -1;
    std::size_t start = 0;
  };
  std::vector<Back> back(n + 1);
  best[0] = 0.0f;
  const std::string_view view(marked);
  for (std::size_t k = 0; k < n; ++k) {
    if (!(best[k] > minusInfinity)) continue;  // unreachable, or not a number
    const auto longest = std::min(maxPieceLength_, n - k);
    for (std::size_t length = 1; length <= longest; ++length) {
      const auto id = pieceToId(view.substr(offsets[k], offsets[k + length] - offsets[k]));
      if (id < 0) continue;
      const float score = pieces_[static_cast<std::size_t>(id)].score + best[k];
      // The strict comparison keeps the first split found on a tie and rejects a score that is not
      // a number. If mark+a scores -1, the mark -2 and "a" -0.5, the single piece wins with -1
      // against -2.5.
      if (best[k + length] < score) {
        best[k + length] = score;
        back[k + length] = {id, k};
      }
    }
  }
  std::vector<int> ids;
  // No split reaches the end, for instance because one character is in no piece. The entire text
  // is then encoded scalar by scalar, and scalars without a piece are left out.
  if (!(best[n] > minusInfinity)) {
    for (std::size_t k = 0; k < n; ++k) {
      const auto id = pieceToId(view.substr(offsets[k], offsets[k + 1] - offsets[k]));
      if (id >= 0) ids.push_back(id);
    }
    return ids;
  }
  // Each start lies before its position, so the walk ends at 0. It yields the last piece first,
  // hence the reverse.
  for (std::size_t position = n; position > 0; position = back[position].start)
    ids.push_back(back[position].id);
  std::reverse(ids.begin(), ids.end());
  return ids;
}

}  // namespace rivulet
