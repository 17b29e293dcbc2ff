// A custom-vocabulary file in either of its formats (JSON when it starts with "{", else
// simple text), as a recognizer loads it: refused with a VocabularyError or read into terms
// that are not empty.
#include <cstddef>
#include <cstdint>

#include "Rivulet/vocabulary/CustomVocabularyContext.hpp"
#include "Rivulet/vocabulary/VocabularyError.hpp"
#include "fuzz/FuzzSupport.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static quedra::fuzz::ScratchFile file("vocabulary.txt");
  file.write(quedra::fuzz::bytes(data, size));
  try {
    const auto context = rivulet::CustomVocabularyContext::loadVocabularyFile(file.path());
    for (const auto& term : context.terms) quedra::fuzz::require(!term.text.empty(), "terms are not empty");
  } catch (const rivulet::VocabularyError&) {
  }
  return 0;
}
