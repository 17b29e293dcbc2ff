/*
 * Walks the wire format with a bounds-checked cursor and collects one Piece per top-level field 1.
 * parse reads the tags of the whole model and hands the byte range of each such field to
 * parsePiece, which runs a second Reader over the same span. A malformed or truncated field throws
 * ParseError out of both levels, which discards the pieces gathered so far.
 */
#include "Rivulet/tts/common/SentencePieceProto.hpp"

#include <cstring>
#include <limits>

#include "platform/core/Unicode.hpp"

namespace rivulet::SentencePieceProto {
namespace {

const char* describe(ParseError::Kind kind) {
  switch (kind) {
    case ParseError::Kind::invalidData:
      return "SentencePiece model is malformed";
    case ParseError::Kind::unexpectedEnd:
      return "SentencePiece model ends early";
    case ParseError::Kind::invalidUtf8:
      return "SentencePiece model holds a piece that is not UTF-8";
  }
  return "SentencePiece model is malformed";
}

// A cursor over bytes [position, end) of a span it does not own. Offsets are absolute within the
// span, so a range from lengthDelimited can start another Reader. Each read keeps position_ <=
// end_, which is why `end_ - position_` cannot wrap; the constructor expects position <= end <=
// bytes.size() and does not check it.
class Reader {
 public:
  Reader(std::span<const std::uint8_t> bytes, std::size_t position, std::size_t end)
      : bytes_(bytes), position_(position), end_(end) {}

  bool atEnd() const { return position_ >= end_; }
  std::size_t position() const { return position_; }

  // Seven bits per byte, lowest group first; a clear top bit marks the last byte. The bytes AC 02
  // give 0x2C + (2 << 7) = 300. Ten bytes are the limit: the tenth is shifted by 63, still below
  // the width of the value.
  std::uint64_t varint() {
    std::uint64_t value = 0;
    for (int index = 0; index < 10; ++index) {
      if (position_ >= end_) throw ParseError(ParseError::Kind::unexpectedEnd);
      const std::uint8_t byte = bytes_[position_++];
      value |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * index);
      if ((byte & 0x80) == 0) return value;
    }
    throw ParseError(ParseError::Kind::invalidData);
  }

  // A length-delimited field's byte range, checked against the end.
  std::pair<std::size_t, std::size_t> lengthDelimited() {
    const auto length = varint();
    if (length > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      throw ParseError(ParseError::Kind::invalidData);
    // Compares with the bytes left instead of adding to position_, since a huge length could wrap
    // the sum. Once it passes, the cast to size_t loses nothing.
    if (length > end_ - position_) throw ParseError(ParseError::Kind::unexpectedEnd);
    const auto start = position_;
    position_ += static_cast<std::size_t>(length);
    return {start, position_};
  }

  void skip(std::size_t count) {
    if (count > end_ - position_) throw ParseError(ParseError::Kind::unexpectedEnd);
    position_ += count;
  }

  float fixed32Float() {
    if (4 > end_ - position_) throw ParseError(ParseError::Kind::unexpectedEnd);
    // Assembled low byte first, so the result does not depend on the host's byte order: 00 00 80
    // 3F gives 0x3F800000, which is 1.0f.
    const std::uint32_t bits = static_cast<std::uint32_t>(bytes_[position_]) |
                               static_cast<std::uint32_t>(bytes_[position_ + 1]) << 8 |
                               static_cast<std::uint32_t>(bytes_[position_ + 2]) << 16 |
                               static_cast<std::uint32_t>(bytes_[position_ + 3]) << 24;
    position_ += 4;
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }

  // Skips a field of `wireType` whose tag has been read.
  void skipField(std::uint64_t wireType) {
    switch (wireType) {
      case 0:
        varint();
        return;
      case 1:
        skip(8);
        return;
      case 2:
        lengthDelimited();
        return;
      case 5:
        skip(4);
        return;
      // The reader cannot tell how long such a field is, so it could not find the next tag.
      default:
        throw ParseError(ParseError::Kind::invalidData);
    }
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t position_;
  std::size_t end_;
};

// Reads one piece message from [start, end). A field that is absent keeps the default of Piece;
// one that occurs twice keeps the later value.
Piece parsePiece(std::span<const std::uint8_t> bytes, std::size_t start, std::size_t end) {
  Reader reader(bytes, start, end);
  Piece piece;
  while (!reader.atEnd()) {
    const auto tag = reader.varint();
    const auto field = tag >> 3;
    // The low three bits are the wire type, the rest the field number: tag 0x0A is field 1 with
    // type 2, tag 0x15 is field 2 with type 5. A known field number with another wire type is
    // skipped like an unknown field.
    const auto wireType = tag & 7;
    if (field == 1 && wireType == 2) {
      const auto [from, to] = reader.lengthDelimited();
      const std::string_view text(reinterpret_cast<const char*>(bytes.data()) + from, to - from);
      if (!platform::unicode::isValidUtf8(text)) throw ParseError(ParseError::Kind::invalidUtf8);
      piece.piece = std::string(text);
    } else if (field == 2 && wireType == 5) {
      piece.score = reader.fixed32Float();
    } else {
      reader.skipField(wireType);
    }
  }
  return piece;
}

}  // namespace

ParseError::ParseError(Kind kind) : rivulet::Error(describe(kind)), kind_(kind) {}

std::vector<Piece> parse(std::span<const std::uint8_t> bytes) {
  std::vector<Piece> pieces;
  Reader reader(bytes, 0, bytes.size());
  while (!reader.atEnd()) {
    const auto tag = reader.varint();
    if ((tag >> 3) == 1 && (tag & 7) == 2) {
      const auto [from, to] = reader.lengthDelimited();
      // A zero-length message still adds an empty Piece. SentencePieceTokenizer uses the index as
      // the piece's id, so dropping one would shift the ids after it.
      pieces.push_back(parsePiece(bytes, from, to));
    } else {
      reader.skipField(tag & 7);
    }
  }
  return pieces;
}

}  // namespace rivulet::SentencePieceProto
