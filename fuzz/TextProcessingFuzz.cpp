// The C interface of the text library: NULL for input that is not valid UTF-8, otherwise
// either NULL or valid UTF-8 out, every result released with tp_free_string.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.hpp"
#include "platform/core/Unicode.hpp"
#include "text_processing/tp.h"

namespace {

using quedra::fuzz::require;

void check(char* result, bool validInput, const char* entry) {
  if (!validInput) require(result == nullptr, entry);
  if (result) require(platform::unicode::isValidUtf8(result), entry);
  tp_free_string(result);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks options; the rest, up to a NUL, is the text.
  const std::uint8_t options = data[0];
  const std::string text(quedra::fuzz::bytes(data + 1, size - 1));
  const char* cText = text.c_str();  // the library sees the text up to its first NUL
  const bool valid = platform::unicode::isValidUtf8(std::string_view(cText));

  check(tp_normalize(cText), valid, "tp_normalize");
  check(tp_normalize_sentence(cText), valid, "tp_normalize_sentence");
  check(tp_normalize_sentence_with_options(cText, options & 1, (options >> 1) & 0x1f, options & 0x40), valid,
        "tp_normalize_sentence_with_options");
  check(tp_tn_normalize(cText), valid, "tp_tn_normalize");
  check(tp_tn_normalize_sentence(cText), valid, "tp_tn_normalize_sentence");
  static const char* const kLanguages[] = {"en", "zh", "ja", "fr", "es", "de", "hi", "xx"};
  check(tp_tn_fst(cText, kLanguages[options & 7]), valid, "tp_tn_fst");

  if (options & 0x80) {
    // A rule from the text to itself, used once and dropped again.
    tp_add_rule(cText, cText);
    check(tp_normalize_sentence(cText), valid, "tp_normalize_sentence with a rule");
    tp_remove_rule(cText);
    tp_clear_rules();
    require(tp_rule_count() == 0, "tp_clear_rules leaves no rule");
  }
  return 0;
}
