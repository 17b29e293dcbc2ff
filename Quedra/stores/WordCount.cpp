#include "Quedra/stores/WordCount.hpp"

#include "platform/core/Unicode.hpp"

namespace quedra {

std::int64_t countWords(std::string_view text) {
  std::int64_t words = 0;
  bool inWord = false;
  for (char32_t c : platform::unicode::decodeUtf8(text)) {
    const bool space = platform::unicode::isWhitespace(c);
    if (!space && !inWord) ++words;
    inWord = !space;
  }
  return words;
}

}  // namespace quedra
