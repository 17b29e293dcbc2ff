/*
 * Turns phoneme text into the id list the encoder takes. Four strings joined in order form the
 * table, a scalar's position in it is its id, and a map built once from the table answers the
 * lookups. The order is therefore part of the models' input format: inserting a scalar shifts the
 * ids of those after it.
 */
#include "Rivulet/tts/brindle/BrindleSymbols.hpp"

#include <map>

#include "platform/core/Unicode.hpp"

namespace rivulet::BrindleSymbols {

namespace {

constexpr std::u32string_view kPad = U"_";
// Fills ids 1 to 16, so the letters start at 17 (A) and 43 (a), and the phonetic scalars at 69.
constexpr std::u32string_view kPunctuation = U";:,.!?¡¿—…\"«»“” ";
constexpr std::u32string_view kLetters = U"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr std::u32string_view kIpa =
    U"ɑɐɒæɓʙβɔɕçɗɖðʤəɘɚɛɜɝɞɟʄɡɠɢʛɦɧħɥʜɨɪʝɭɬɫɮʟɱɯɰŋɳɲɴøɵɸθœɶʘɹɺɾɻʀʁɽʂʃʈʧʉʊʋⱱʌɣɤʍχʎʏʑʐʒʔʡʕʢǀǁǂǃˈˌːˑʼʴʰʱʲʷˠˤ˞↓↑→"
    U"↗↘'̩'ᵻ";

const std::map<char32_t, std::int32_t>& scalarToId() {
  static const std::map<char32_t, std::int32_t> map = [] {
    std::map<char32_t, std::int32_t> built;
    const auto& all = symbols();
    // Assignment lets the later of two equal scalars win: the apostrophe is stored as 174, then
    // overwritten with 176.
    for (std::size_t i = 0; i < all.size(); ++i) built[all[i]] = static_cast<std::int32_t>(i);
    return built;
  }();
  return map;
}

}  // namespace

const std::u32string& symbols() {
  static const std::u32string all =
      std::u32string(kPad) + std::u32string(kPunctuation) + std::u32string(kLetters) + std::u32string(kIpa);
  return all;
}

std::int32_t idOf(char32_t scalar) {
  const auto& map = scalarToId();
  const auto found = map.find(scalar);
  return found == map.end() ? -1 : found->second;
}

std::vector<std::int32_t> sequence(std::string_view phonemes) {
  std::vector<std::int32_t> ids;
  for (const char32_t scalar : platform::unicode::decodeUtf8(phonemes))
    if (const auto id = idOf(scalar); id >= 0) ids.push_back(id);
  return ids;
}

std::vector<std::int32_t> intersperse(const std::vector<std::int32_t>& ids) {
  // Ids 5 and 9 become 0, 5, 0, 9, 0. With the length 2n + 1, at most 255 ids fit the
  // synthesizer's limit of 512.
  std::vector<std::int32_t> out(ids.size() * 2 + 1, 0);
  for (std::size_t i = 0; i < ids.size(); ++i) out[2 * i + 1] = ids[i];
  return out;
}

}  // namespace rivulet::BrindleSymbols
