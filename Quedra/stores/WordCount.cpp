/*
 * Hands the counting to the platform's Unicode helper and returns a signed result.
 */
#include "Quedra/stores/WordCount.hpp"

#include "platform/core/Unicode.hpp"

namespace quedra {

std::int64_t countWords(std::string_view text) {
  return static_cast<std::int64_t>(platform::unicode::countWords(text));
}

}  // namespace quedra
