/*
 * Applies Unicode NFKD to UTF-8 text through ICU, converting to its UTF-16 string and back.
 */
#include "Rivulet/tts/supertonic/detail/CompatibilityDecomposition.hpp"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <stdexcept>

namespace rivulet::supertonic_detail {

std::string decomposeCompatibility(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  // ICU owns this shared instance; it must not be deleted.
  const icu::Normalizer2* normalizer = icu::Normalizer2::getNFKDInstance(status);
  if (U_FAILURE(status)) throw std::logic_error("the NFKD data of ICU is missing");
  // ICU replaces ill-formed UTF-8 with U+FFFD here instead of failing.
  const icu::UnicodeString source =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  const icu::UnicodeString decomposed = normalizer->normalize(source, status);
  if (U_FAILURE(status)) throw std::logic_error("NFKD failed");
  std::string out;
  decomposed.toUTF8String(out);
  return out;
}

}  // namespace rivulet::supertonic_detail
