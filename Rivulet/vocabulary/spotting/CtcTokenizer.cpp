/*
 * Loads the tokenizer of a model folder, reporting failures as CtcTokenizerError, and offers a
 * text's encodings with and without the leading word boundary.
 */
#include "Rivulet/vocabulary/spotting/CtcTokenizer.hpp"

#include "Rivulet/models/ModelNamesRecognition.hpp"
#include "Rivulet/vocabulary/spotting/BpeTokenizerError.hpp"
#include "Rivulet/vocabulary/spotting/CtcModelVariantInfo.hpp"
#include "Rivulet/vocabulary/spotting/CtcTokenizerError.hpp"

namespace rivulet {

std::shared_ptr<const CtcTokenizer> CtcTokenizer::load() {
  return load(ctcModelDefaultDirectory(CtcModelVariant::ctc110m));
}

std::shared_ptr<const CtcTokenizer> CtcTokenizer::load(const std::filesystem::path& folder) {
  std::error_code error;
  if (!std::filesystem::exists(folder / std::string(ModelNames::CTC::tokenizerPath), error))
    throw CtcTokenizerError::tokenizerNotFound(folder);
  // Only BpeTokenizerError is translated; other exceptions pass through unchanged.
  try {
    return std::make_shared<const CtcTokenizer>(BpeTokenizer::load(folder));
  } catch (const BpeTokenizerError& bpeError) {
    throw CtcTokenizerError::initializationFailed(bpeError.what());
  }
}

// The result holds one or two entries, never none. The marked encoding comes first, and an
// identical second one is left out so that callers do not process the same ids twice.
std::vector<std::vector<std::int64_t>> CtcTokenizer::encodeVariants(std::string_view text) const {
  std::vector<std::vector<std::int64_t>> variants{encode(text, true)};
  auto bare = encode(text, false);
  if (bare != variants.front()) variants.push_back(std::move(bare));
  return variants;
}

}  // namespace rivulet
