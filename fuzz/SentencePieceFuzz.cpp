// A serialized SentencePiece model: refused with a ParseError or read into pieces whose
// tokenizer encodes any text into ids of those pieces.
#include <cstddef>
#include <cstdint>
#include <span>

#include "Rivulet/tts/common/SentencePieceProto.hpp"
#include "Rivulet/tts/common/SentencePieceTokenizer.hpp"
#include "fuzz/FuzzSupport.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace rivulet;
  std::vector<SentencePieceProto::Piece> pieces;
  try {
    pieces = SentencePieceProto::parse(std::span<const std::uint8_t>(data, size));
  } catch (const SentencePieceProto::ParseError&) {
    return 0;
  }
  const SentencePieceTokenizer tokenizer(pieces);
  for (const char* sample : {"Hello world", " héllo ▁ 東京 👋 ", "", "a\xFF"}) {
    for (const int id : tokenizer.encode(sample))
      quedra::fuzz::require(id >= 0 && static_cast<std::size_t>(id) < pieces.size(), "ids name pieces");
  }
  return 0;
}
