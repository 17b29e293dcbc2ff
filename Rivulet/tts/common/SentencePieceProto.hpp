// Our reader of serialized SentencePiece models (the protocol-buffers wire format of the
// model message): the piece strings and scores, in file order; everything else (trainer
// and normalizer settings, piece types) is skipped by wire type. Stateless; thread-safe.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Rivulet/core/Error.hpp"

namespace rivulet::SentencePieceProto {

struct Piece {
  std::string piece;
  float score = 0.0f;

  bool operator==(const Piece&) const = default;
};

class ParseError : public rivulet::Error {
 public:
  enum class Kind {
    invalidData,    // "SentencePiece model is malformed" (an over-long varint, wire type 3, 4, 6 or 7)
    unexpectedEnd,  // "SentencePiece model ends early"
    invalidUtf8,    // "SentencePiece model holds a piece that is not UTF-8"
  };
  explicit ParseError(Kind kind);
  Kind kind() const noexcept { return kind_; }

 private:
  Kind kind_;
};

// Throws ParseError; nothing is returned partially. An empty input has no pieces.
std::vector<Piece> parse(std::span<const std::uint8_t> bytes);

}  // namespace rivulet::SentencePieceProto
