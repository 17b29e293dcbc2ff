#include "Quedra/delivery/PasteMemory.hpp"

#include <unicode/uchar.h>

#include "platform/core/Unicode.hpp"

namespace quedra {
namespace {

// Letters, marks and digits end a word; full stops, commas, question and exclamation
// marks (in every script), and the closing brackets and quotes after them, end a sentence
// or a clause. After any of these the next dictation is a new word.
bool endsWordOrSentence(char32_t character) {
  const auto c = static_cast<UChar32>(character);
  constexpr std::uint32_t kWordOrClosing =
      U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK | U_GC_PE_MASK | U_GC_PF_MASK;
  return (U_GET_GC_MASK(c) & kWordOrClosing) != 0 || u_hasBinaryProperty(c, UCHAR_TERMINAL_PUNCTUATION);
}

std::string lastCharacterIfWordOrSentenceMark(std::string_view pasted) {
  const std::u32string characters = platform::unicode::decodeUtf8(pasted);
  if (characters.empty() || !endsWordOrSentence(characters.back())) return {};
  return platform::unicode::encodeUtf8(std::u32string(1, characters.back()));
}

}  // namespace

std::optional<std::string> PasteMemory::textBeforeCaret(const PasteTarget& target, const Focus& focus) const {
  if (target.element && target.element->textBeforeCaret) return target.element->textBeforeCaret;
  if (!last_ || last_->lastCharacter.empty() || last_->window != target.window || !focus.stayedIn ||
      !focus.stayedIn(target.window))
    return std::nullopt;
  return last_->lastCharacter;
}

void PasteMemory::remember(const PasteTarget& target, std::string_view pasted, const Focus& focus) {
  last_.reset();
  if (!target.window || !focus.watch || !focus.stayedIn) return;
  focus.watch(target.window);
  last_ = Last{target.window, lastCharacterIfWordOrSentenceMark(pasted)};
}

}  // namespace quedra
