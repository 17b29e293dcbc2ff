// The vocabulary, tokenizer and voice files of the model families' folders, each through
// the reader that loads it: the first byte picks the reader, the rest is the file. A file is
// refused with the package's error or read, and what it reads encodes or decodes a sample.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Rivulet/asr/streaming/Tokenizer.hpp"
#include "Rivulet/core/Error.hpp"
#include "Rivulet/tts/kokoro/KokoroAneVocab.hpp"
#include "Rivulet/tts/luxtts/LuxTtsLexicon.hpp"
#include "Rivulet/tts/neutts/NeuTtsBpeTokenizer.hpp"
#include "Rivulet/tts/supertonic/Supertonic3VoiceStyle.hpp"
#include "Rivulet/vocabulary/spotting/BpeTokenizer.hpp"
#include "fuzz/FuzzSupport.hpp"

namespace {

// A long word too: a tokenizer's own split pattern that backtracks without end shows on it.
constexpr std::string_view kSample = "Hello, world: 42 cafés, supercalifragilisticexpialidocious";

void readFile(std::uint8_t reader, std::string_view contents) {
  static quedra::fuzz::ScratchFile scratch("tokenizer.json");
  switch (reader % 6) {
    case 0: {
      const rivulet::Tokenizer tokenizer(scratch.write(contents));
      constexpr std::array<std::int64_t, 5> ids = {0, 1, 2, -1, 1 << 20};
      static_cast<void>(tokenizer.decode(ids));
      break;
    }
    case 1:
      static_cast<void>(rivulet::KokoroAneVocab::load(scratch.write(contents)).encode("həlˈoʊ wˈɜːld"));
      break;
    case 2:
      static_cast<void>(rivulet::NeuTtsBpeTokenizer(scratch.write(contents)).encode(kSample));
      break;
    case 3:
      scratch.write(contents);
      static_cast<void>(rivulet::BpeTokenizer::load(scratch.folder())->encode(kSample, true));
      break;
    case 4:
      static_cast<void>(rivulet::Supertonic3VoiceStyle::load(scratch.write(contents)));
      break;
    default: {
      // The lexicon is a raw DEFLATE stream beside a JSON file: the first byte is the
      // JSON's length.
      if (contents.empty()) return;
      const std::size_t jsonSize =
          std::min<std::size_t>(static_cast<std::uint8_t>(contents[0]), contents.size() - 1);
      const auto lexicon =
          rivulet::LuxTtsLexicon::parse(contents.substr(1 + jsonSize), contents.substr(1, jsonSize));
      static_cast<void>(lexicon.lookup("hello"));
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  try {
    readFile(data[0], quedra::fuzz::bytes(data + 1, size - 1));
  } catch (const rivulet::Error&) {
  }
  return 0;
}
