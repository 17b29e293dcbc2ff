#include "Rivulet/tts/styletts2/StyleTTS2TextCleaner.hpp"

#include <map>

#include "platform/core/Unicode.hpp"

namespace rivulet::StyleTTS2TextCleaner {

namespace {

constexpr std::string_view kPunctuation = ";:,.!?¡¿—…\"«»“” ";
constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr std::string_view kIpaLetters =
    "ɑɐɒæɓʙβɔɕçɗɖðʤəɘɚɛɜɝɞɟʄɡɠɢʛɦɧħɥʜɨɪʝɭɬɫɮʟɱɯɰŋɳɲɴøɵɸθœɶʘɹɺɾɻʀʁɽʂʃʈʧʉʊʋⱱʌɣɤʍχʎʏʑʐʒʔʡʕʢǀǁǂǃˈˌːˑʼʴʰʱʲʷˠˤ˞↓↑→↗"
    "↘'̩'ᵻ";

struct Table {
  std::vector<std::string> symbols;
  std::map<std::string, std::int32_t, std::less<>> ids;  // keyed by the NFC form
};

const Table& table() {
  static const Table built = [] {
    Table t;
    t.symbols.emplace_back(padSymbol);
    for (const auto part : {kPunctuation, kLetters, kIpaLetters})
      for (auto& character : platform::unicode::graphemeClusters(part))
        t.symbols.push_back(std::move(character));
    for (std::size_t i = 0; i < t.symbols.size(); ++i)
      t.ids[platform::unicode::normalizeNfc(t.symbols[i])] = static_cast<std::int32_t>(i);
    return t;
  }();
  return built;
}

}  // namespace

const std::vector<std::string>& symbols() { return table().symbols; }

std::size_t vocabularySize() { return table().symbols.size(); }

std::int32_t idOf(std::string_view character) {
  const auto& ids = table().ids;
  const auto found = ids.find(platform::unicode::normalizeNfc(character));
  return found == ids.end() ? -1 : found->second;
}

std::vector<std::int32_t> encode(std::string_view text, bool prependPad) {
  const auto characters = platform::unicode::graphemeClusters(platform::unicode::normalizeNfc(text));
  std::vector<std::int32_t> ids;
  ids.reserve(characters.size() + 1);
  if (prependPad) ids.push_back(0);
  for (const auto& character : characters)
    if (const auto id = idOf(character); id >= 0) ids.push_back(id);
  return ids;
}

}  // namespace rivulet::StyleTTS2TextCleaner
