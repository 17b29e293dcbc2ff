// The JSON files of the model families' folders, each through the reader that loads it:
// the first byte picks the reader, the rest is the file. A file is refused with the
// package's error (or no vocabulary) or read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Rivulet/asr/PieceVocabularyFile.hpp"
#include "Rivulet/core/Error.hpp"
#include "Rivulet/diarization/lseend/LSEENDMetadata.hpp"
#include "Rivulet/tts/supertonic/Supertonic3Config.hpp"
#include "fuzz/FuzzSupport.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string text(quedra::fuzz::bytes(data + 1, size - 1));
  try {
    switch (data[0] % 3) {
      case 0:
        static_cast<void>(rivulet::LSEENDMetadata::fromJson(text));
        break;
      case 1:
        static_cast<void>(rivulet::Supertonic3Config::decode(text));
        break;
      default:
        static_cast<void>(rivulet::PieceVocabularyFile::parse(text, (data[0] & 4) != 0));
        break;
    }
  } catch (const rivulet::Error&) {
  }
  return 0;
}
