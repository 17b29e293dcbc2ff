// An ARPA language model file: refused with a VocabularyError or read into a model whose
// every score is a finite number.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "Rivulet/vocabulary/ARPALanguageModel.hpp"
#include "Rivulet/vocabulary/VocabularyError.hpp"
#include "fuzz/FuzzSupport.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static quedra::fuzz::ScratchFile file("model.arpa");
  file.write(quedra::fuzz::bytes(data, size));
  try {
    const auto model = rivulet::ARPALanguageModel::load(file.path());
    const auto finite = [&](const std::string& word, const std::optional<std::string>& previous) {
      quedra::fuzz::require(std::isfinite(model.score(word, previous)), "scores are finite");
    };
    finite("unknown", std::nullopt);
    for (const auto& [word, entry] : model.unigrams) {
      finite(word, std::nullopt);
      finite("unknown", word);
    }
    for (const auto& [first, seconds] : model.bigrams) {
      for (const auto& [second, entry] : seconds) finite(second, first);
    }
  } catch (const rivulet::VocabularyError&) {
  }
  return 0;
}
