// A unigram tokenizer over the pieces of a serialized SentencePiece model: spaces become
// the word mark "▁" (one leading mark is added), then the Viterbi segmentation with the
// highest total score wins, ties going to the longest last piece. Text no segmentation
// covers falls back to its one-scalar pieces, dropping scalars that are not pieces. No
// other normalization. Immutable after construction; thread-safe.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Rivulet/tts/common/SentencePieceProto.hpp"

namespace rivulet {

class SentencePieceTokenizer {
 public:
  // Throws SentencePieceProto::ParseError.
  explicit SentencePieceTokenizer(std::span<const std::uint8_t> modelData);
  explicit SentencePieceTokenizer(std::vector<SentencePieceProto::Piece> pieces);

  std::vector<int> encode(std::string_view text) const;

  const std::vector<SentencePieceProto::Piece>& pieces() const { return pieces_; }
  // The id of a piece string (the highest index when one repeats), or -1.
  int pieceToId(std::string_view piece) const;
  // The longest piece, in Unicode scalars.
  std::size_t maxPieceLength() const { return maxPieceLength_; }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };

  std::vector<SentencePieceProto::Piece> pieces_;
  std::unordered_map<std::string, int, Hash, std::equal_to<>> pieceToId_;
  std::size_t maxPieceLength_ = 0;
};

}  // namespace rivulet
