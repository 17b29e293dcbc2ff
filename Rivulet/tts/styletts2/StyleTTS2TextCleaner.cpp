/*
 * Maps text to model ids through one symbol table, where a symbol's position is its id. The table
 * is built on first use and only read afterwards, and both lookup and encoding go through the same
 * code-point search.
 */
#include "Rivulet/tts/styletts2/StyleTTS2TextCleaner.hpp"

#include <map>

#include "platform/core/Unicode.hpp"

namespace rivulet::StyleTTS2TextCleaner {

namespace {

// The order of characters here and in the lists below defines the ids; inserting or moving one
// shifts every id after it.
constexpr std::u32string_view kPunctuation = U";:,.!?¡¿—…\"«»“” ";
constexpr std::u32string_view kLetters = U"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
// The apostrophe, U+0329 and the apostrophe again near the end are three symbols.
constexpr std::u32string_view kIpaLetters =
    U"ɑɐɒæɓʙβɔɕçɗɖðʤəɘɚɛɜɝɞɟʄɡɠɢʛɦɧħɥʜɨɪʝɭɬɫɮʟɱɯɰŋɳɲɴøɵɸθœɶʘɹɺɾɻʀʁɽʂʃʈʧʉʊʋⱱʌɣɤʍχʎʏʑʐʒʔʡʕʢǀǁǂǃ"
    U"ˈˌːˑʼʴʰʱʲʷˠˤ˞↓↑→↗↘'\u0329'ᵻ";

struct Table {
  std::vector<std::string> symbols;
  std::map<char32_t, std::int32_t> ids;
};

// A function-local static is initialised once even when threads race to the first call.
const Table& table() {
  static const Table built = [] {
    Table t;
    // The pad symbol goes in first to take id 0, so ";" gets 1, "A" 17 and "a" 43.
    t.symbols.emplace_back(padSymbol);
    for (const auto part : {kPunctuation, kLetters, kIpaLetters})
      for (const char32_t symbol : part) t.symbols.push_back(platform::unicode::encodeUtf8({&symbol, 1}));
    // A symbol listed twice keeps its later position, as a dict built in order does.
    for (std::size_t i = 0; i < t.symbols.size(); ++i)
      t.ids[platform::unicode::decodeUtf8(t.symbols[i]).front()] = static_cast<std::int32_t>(i);
    return t;
  }();
  return built;
}

std::int32_t idOfCodePoint(char32_t codePoint) {
  const auto& ids = table().ids;
  const auto found = ids.find(codePoint);
  return found == ids.end() ? -1 : found->second;
}

}  // namespace

const std::vector<std::string>& symbols() { return table().symbols; }

// Counts list positions, so both apostrophes are included and the size stays one above the highest
// id.
std::size_t vocabularySize() { return table().symbols.size(); }

// An empty string or one with several code points gives -1, just like an unknown character.
std::int32_t idOf(std::string_view character) {
  const auto codePoints = platform::unicode::decodeUtf8(character);
  return codePoints.size() == 1 ? idOfCodePoint(codePoints.front()) : -1;
}

// Characters outside the table are dropped silently, so the result can be shorter than the text:
// "a3b" with the pad gives 0, 43, 44.
std::vector<std::int32_t> encode(std::string_view text, bool prependPad) {
  const auto codePoints = platform::unicode::decodeUtf8(text);
  std::vector<std::int32_t> ids;
  ids.reserve(codePoints.size() + 1);
  if (prependPad) ids.push_back(0);
  for (const char32_t codePoint : codePoints)
    if (const auto id = idOfCodePoint(codePoint); id >= 0) ids.push_back(id);
  return ids;
}

}  // namespace rivulet::StyleTTS2TextCleaner
