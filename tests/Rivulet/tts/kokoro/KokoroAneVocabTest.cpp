// The Kokoro vocabulary read as the publisher reads phoneme strings: one id per code point,
// and the voice row chosen by the string's code points.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Rivulet/tts/kokoro/KokoroAneError.hpp"
#include "Rivulet/tts/kokoro/KokoroAneVocab.hpp"
#include "Rivulet/tts/kokoro/KokoroAneVoicePack.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace rivulet {
namespace {

// The publisher's Kokoro v1.0 "vocab" (config.json), as the converter writes it.
constexpr const char* kPublisherVocab = R"json(
    {";":1,":":2,",":3,".":4,"!":5,"?":6,"—":9,"…":10,"\"":11,"(":12,")":13,"“":14,"”":15," ":16,
    "\u0303":17,"ʣ":18,"ʥ":19,"ʦ":20,"ʨ":21,"ᵝ":22,"ꭧ":23,"A":24,"I":25,"O":31,"Q":33,"S":35,"T":36,
    "W":39,"Y":41,"ᵊ":42,"a":43,"b":44,"c":45,"d":46,"e":47,"f":48,"h":50,"i":51,"j":52,"k":53,
    "l":54,"m":55,"n":56,"o":57,"p":58,"q":59,"r":60,"s":61,"t":62,"u":63,"v":64,"w":65,"x":66,
    "y":67,"z":68,"ɑ":69,"ɐ":70,"ɒ":71,"æ":72,"β":75,"ɔ":76,"ɕ":77,"ç":78,"ɖ":80,"ð":81,"ʤ":82,
    "ə":83,"ɚ":85,"ɛ":86,"ɜ":87,"ɟ":90,"ɡ":92,"ɥ":99,"ɨ":101,"ɪ":102,"ʝ":103,"ɯ":110,"ɰ":111,
    "ŋ":112,"ɳ":113,"ɲ":114,"ɴ":115,"ø":116,"ɸ":118,"θ":119,"œ":120,"ɹ":123,"ɾ":125,"ɻ":126,"ʁ":128,
    "ɽ":129,"ʂ":130,"ʃ":131,"ʈ":132,"ʧ":133,"ʊ":135,"ʋ":136,"ʌ":138,"ɣ":139,"ɤ":140,"χ":142,"ʎ":143,
    "ʒ":147,"ʔ":148,"ˈ":156,"ˌ":157,"ː":158,"ʰ":162,"ʲ":164,"↓":169,"→":171,"↗":172,"↘":173,
    "ᵻ":177})json";

// Row r of every column holds r, so a style names the row it came from.
KokoroAneVoicePack numberedRows() {
  std::vector<float> storage;
  for (int row = 0; row < 510; ++row) storage.insert(storage.end(), 256, static_cast<float>(row));
  return KokoroAneVoicePack(std::move(storage));
}

// espeak-ng 1.51 (`espeak-ng -q --ipa -v VOICE TEXT`) in the languages Kokoro speaks, with
// the ids and the voice row the publisher gives them.
TEST(KokoroAneVocabTest, ReadsEspeakOutputByCodePointAsThePublisher) {
  testing_support::TemporaryDirectory folder;
  testing_support::writeFile(folder / "vocab.json", kPublisherVocab);
  const KokoroAneVocab vocab = KokoroAneVocab::load(folder / "vocab.json");
  const KokoroAneVoicePack pack = numberedRows();
  struct Row {
    const char* source;
    std::string phonemes;
    std::vector<std::int32_t> ids;
    int row;
  };
  const Row rows[] = {
      // Syllabic n: the n stays, U+0329 is not in the vocabulary but still counts for the row.
      {"en-us button", "bˈʌʔn̩", {0, 44, 156, 138, 148, 56, 0}, 5},
      {"en-us cotton", "kˈɑːʔn̩", {0, 53, 156, 69, 158, 148, 56, 0}, 6},
      {"en-us wanted", "wˈɔntᵻd", {0, 65, 156, 76, 56, 62, 177, 46, 0}, 6},
      {"en-us hello world",
       "həlˈoʊ wˈɜːld",
       {0, 50, 83, 54, 156, 57, 135, 16, 65, 156, 87, 158, 54, 46, 0},
       12},
      // Nasal vowels: the vowel and the tilde (17) are two ids and two characters.
      {"fr bonjour", "bɔ̃ʒˈuʁ", {0, 44, 76, 17, 147, 156, 63, 128, 0}, 6},
      {"fr bonjour with the open nasal", "bɑ̃ʒˈuʁ", {0, 44, 69, 17, 147, 156, 63, 128, 0}, 6},
      {"fr un bon vin blanc",
       "œ̃ bˈɔ̃ vˈɛ̃ blˈɑ̃",
       {0, 120, 17, 16, 44, 156, 76, 17, 16, 64, 156, 86, 17, 16, 44, 54, 156, 69, 17, 0},
       17},
      {"pt não", "nˈɐ̃ʊ̃", {0, 56, 156, 70, 17, 135, 17, 0}, 5},
      {"hi मैं", "mˈɛ̃", {0, 55, 156, 86, 17, 0}, 3},
      // Length marks and palatal nasals.
      {"it gnocchi", "ɲˈokːɪ", {0, 114, 156, 57, 53, 158, 102, 0}, 5},
      {"es año", "ˈaɲo", {0, 156, 43, 114, 57, 0}, 3},
      // A decomposed cedilla is not composed: c, then an unknown mark.
      {"c + U+0327", "c\u0327a", {0, 45, 43, 0}, 2},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.source);
    EXPECT_EQ(vocab.encode(row.phonemes), row.ids);
    EXPECT_EQ(pack.slice(static_cast<long long>(KokoroAneVocab::characterCount(row.phonemes))).styleS.front(),
              static_cast<float>(row.row));
  }
}

TEST(KokoroAneVocabTest, KeepsOnlySingleCodePointKeysAndCountsCodePointsTowardTheLimit) {
  testing_support::TemporaryDirectory folder;
  // A base letter with its mark is one user-perceived character but two code points.
  testing_support::writeFile(folder / "vocab.json", R"({"a": 1, "\u0303": 2, "\u0251\u0303": 3, "ab": 4})");
  const KokoroAneVocab vocab = KokoroAneVocab::load(folder / "vocab.json");
  EXPECT_EQ(vocab.map(), (KokoroAneVocab::Map{{"a", 1}, {"\u0303", 2}}));
  // 255 nasal vowels are 510 code points; one more is past the limit.
  std::string nasal;
  for (int i = 0; i < 255; ++i) nasal += "a\u0303";
  EXPECT_EQ(vocab.encode(nasal).size(), 512u);
  EXPECT_THROW(vocab.encode(nasal + "a\u0303"), KokoroAneError);
}

}  // namespace
}  // namespace rivulet
