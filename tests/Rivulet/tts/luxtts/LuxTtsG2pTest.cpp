// LuxTTS English text to phonemes: the lexicon files and their failures, tokens and clause
// output, the clause pronouncer's choices (phrases, homographs, pauses and breaks, linking
// forms, spelling, compounds) and the readings of words without a row, on a small lexicon.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Rivulet/tts/luxtts/LuxTtsClausePronouncer.hpp"
#include "Rivulet/tts/luxtts/LuxTtsError.hpp"
#include "Rivulet/tts/luxtts/LuxTtsG2p.hpp"
#include "Rivulet/tts/luxtts/LuxTtsLexicon.hpp"
#include "Rivulet/tts/luxtts/LuxTtsWordFallback.hpp"
#include "platform/core/BundleInfo.hpp"
#include "tests/Rivulet/tts/luxtts/support/LuxTtsLexiconFixture.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace rivulet {
namespace {

using luxtts_testing::auxJson;
using luxtts_testing::lexiconText;
using luxtts_testing::rawDeflate;
using testing_support::TemporaryDirectory;
using testing_support::writeFile;
using Item = LuxTtsClauseItem;
using Strings = std::vector<std::string>;

// The instance is a function-local static, built on the first call and shared by the tests that
// call this, so the fixture is compressed and parsed once per process. It comes from in-memory
// text, which keeps these tests independent of bundled resources and of the override made further
// down.
const LuxTtsG2p& g2p() {
  static const LuxTtsG2p instance(
      std::make_shared<const LuxTtsLexicon>(LuxTtsLexicon::parse(rawDeflate(lexiconText()), auxJson())));
  return instance;
}

// Runs the callable and hands back the error text, so that a caller can compare it in one
// expression. An exception of another type is not caught here and ends the calling test.
std::string tokenizerFailure(const std::function<void()>& run) {
  try {
    run();
  } catch (const LuxTtsError& error) {
    EXPECT_EQ(error.kind(), LuxTtsError::Kind::tokenizerFailed) << error.what();
    return error.what();
  }
  // ADD_FAILURE records the problem without returning. A fatal ASSERT macro could not stand here,
  // because it returns no value and this function must return a string. The empty string then lets
  // the caller's own comparison run as well.
  ADD_FAILURE() << "no LuxTtsError";
  return {};
}

std::vector<Item> words(const Strings& texts) {
  std::vector<Item> items;
  for (const std::string& text : texts) items.push_back(Item::word(text));
  return items;
}

// The columns are word, mid, final, unstr, vowel, pause, start and rvar, separated by tabs, and
// anything after the eighth is ignored. An empty column still holds its place, so "w2\tm\t\tun"
// has no final form but has "un" as its unstressed one.
TEST(LuxTtsG2pTest, LexiconRowsKeepTheirColumnsInPlace) {
  const auto rows = LuxTtsLexicon::parseRows(
      "word\tmid\n"
      "w2\tm\t\tun\n"
      "one\n"
      "\n"
      "empty\t\n"
      "crlf\tk\r\n"
      "w2\tm2\tf\t\tv\tp\ts\tr\textra\n");
  // Seven lines leave four rows: "one" has no tab and is dropped, the blank line is skipped, and
  // the two "w2" lines share a key. The fatal check comes first because at() throws for an absent
  // key.
  ASSERT_EQ(rows.size(), 4U);
  const auto& word = rows.at("word");
  EXPECT_EQ(word.mid, "mid");
  EXPECT_FALSE(word.final || word.unstr || word.vowel || word.pause || word.start || word.rvar);
  // A tab with nothing after it still makes a row, with an empty mid form, unlike "one", which has
  // no tab at all.
  EXPECT_EQ(rows.at("empty").mid, "");
  // The carriage return of a CRLF line end must not become part of the last column, or it would
  // end up in the phonemes.
  EXPECT_EQ(rows.at("crlf").mid, "k");
  // The later line for a word wins whole: its empty unstr column is absent.
  const auto& w2 = rows.at("w2");
  EXPECT_EQ(w2.mid, "m2");
  EXPECT_EQ(w2.final, "f");
  EXPECT_FALSE(w2.unstr);
  EXPECT_EQ(w2.vowel, "v");
  EXPECT_EQ(w2.pause, "p");
  EXPECT_EQ(w2.start, "s");
  EXPECT_EQ(w2.rvar, "r");

  const LuxTtsLexicon lexicon =
      LuxTtsLexicon::parse(rawDeflate("NASA\tn\ndon't\td\nw2\tm\t\tun\n"), auxJson());
  // The lookup turns the curly apostrophe into a straight one and tries lower case, so "Don’t"
  // reaches the row "don't". The fatal check guards the dereference on the next line.
  ASSERT_TRUE(lexicon.lookup("Don\u2019t"));
  EXPECT_EQ(lexicon.lookup("Don\u2019t")->mid, "d");
  EXPECT_TRUE(lexicon.lookup("NASA"));
  // Case folding goes one way: "W2" finds "w2", but "nasa" does not find the row written "NASA". A
  // row in capitals therefore answers only to that spelling.
  EXPECT_FALSE(lexicon.lookup("nasa"));
  EXPECT_EQ(lexicon.lookup("W2")->unstr, "un");
}

TEST(LuxTtsG2pTest, AuxiliaryFileGivesPhrasesHomographsSetsAndLetters) {
  const LuxTtsLexicon& lexicon = g2p().lexicon();
  // The length is counted in words: "of course not" has three, while the lone phrase "solo" below
  // gives one.
  EXPECT_EQ(lexicon.maxPhraseLength(), 3U);
  const auto* thankYou = lexicon.phrase("thank you");
  ASSERT_TRUE(thankYou);
  EXPECT_TRUE(thankYou->atEndOnly);
  EXPECT_EQ(thankYou->flagWords, (Strings{"thank", "you"}));
  EXPECT_FALSE(lexicon.phrase("of course")->atEndOnly);
  EXPECT_EQ(*lexicon.homograph("read", "past"), "\u0279\u02C8\u025Bd");
  // A homograph without the requested key gives nothing rather than one of its other readings,
  // which leaves the choice of another form to the caller.
  EXPECT_FALSE(lexicon.homograph("read", "noun"));
  EXPECT_EQ(lexicon.letter("b"), "b\u02C8i\u02D0");
  EXPECT_EQ(lexicon.letter("z"), "");
  // A word in both "allcaps" and "abbrev" is spelled.
  EXPECT_EQ(lexicon.allcapsWords(), (LuxTtsLexicon::WordSet{"nasa"}));

  const LuxTtsLexicon sets =
      LuxTtsLexicon::parse(rawDeflate(""),
                           R"({"phrases": {"solo": {"mid": 3, "r": "x"}}, "homographs": {},
          "flag_sets": {"pause": ["but"], "brk": ["and"]}, "letters": {}})");
  // The pause words are the union of the "pause" and "brk" sets, here one word from each.
  EXPECT_EQ(sets.pauseWords(), (LuxTtsLexicon::WordSet{"and", "but"}));
  // A flag set that the JSON leaves out is empty and not an error, whereas the four top-level
  // members must be present, as the next test shows.
  EXPECT_TRUE(sets.verbf().empty());
  EXPECT_EQ(sets.maxPhraseLength(), 1U);
  EXPECT_FALSE(sets.phrase("solo")->mid);  // a member of another type counts as absent
  EXPECT_EQ(sets.phrase("solo")->rvar, "x");
}

TEST(LuxTtsG2pTest, BrokenResourcesAreRefusedWithTheirReason) {
  const std::string lexicon = rawDeflate(lexiconText());
  // This is the smallest aux text that is accepted: the four required members, each empty. Rows
  // that break the lexicon use it, and rows that break the aux text use a good lexicon, so only
  // one input can cause the failure.
  const std::string minimal = R"({"phrases": {}, "homographs": {}, "flag_sets": {}, "letters": {}})";
  const struct {
    std::string lexicon, aux, message;
  } cases[] = {
      {"not a deflate stream", minimal, "LuxTTS tokenizer failure: cannot decompress lexicon: "},
      {lexicon.substr(0, lexicon.size() / 2), minimal,
       "LuxTTS tokenizer failure: cannot decompress lexicon: the stream is truncated"},
      {lexicon + "tail", minimal,
       "LuxTTS tokenizer failure: cannot decompress lexicon: bytes after the end of the stream"},
      {rawDeflate("caf\xE9\tk\n"), minimal, "LuxTTS tokenizer failure: lexicon is not UTF-8"},
      {lexicon, "{\"phrases\": ", "LuxTTS tokenizer failure: cannot parse G2P aux JSON: "},
      {lexicon, "[]", "LuxTTS tokenizer failure: malformed G2P aux JSON"},
      {lexicon, R"({"phrases": {}, "homographs": {}, "flag_sets": {}})",
       "LuxTTS tokenizer failure: malformed G2P aux JSON"},
      {lexicon, R"({"phrases": {}, "homographs": {"read": {"verb": 1}}, "flag_sets": {}, "letters": {}})",
       "LuxTTS tokenizer failure: malformed G2P aux JSON"},
      {lexicon, R"({"phrases": {"a b": "ab"}, "homographs": {}, "flag_sets": {}, "letters": {}})",
       "LuxTTS tokenizer failure: malformed G2P aux JSON"},
      {lexicon, R"({"phrases": {}, "homographs": {}, "flag_sets": {"pause": ["a", 2]}, "letters": {}})",
       "LuxTTS tokenizer failure: malformed G2P aux JSON"},
      {lexicon, R"({"phrases": {}, "homographs": {}, "flag_sets": {}, "letters": {"a": null}})",
       "LuxTTS tokenizer failure: malformed G2P aux JSON"},
  };
  for (const auto& c : cases) {
    const std::string message = tokenizerFailure([&] { LuxTtsLexicon::parse(c.lexicon, c.aux); });
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // It is needed because some expected messages stop at a colon, after which the decompressor or
    // JSON parser adds its own detail.
    EXPECT_EQ(message.rfind(c.message, 0), 0U) << message;
  }

  TemporaryDirectory folder;
  const auto missing = folder / LuxTtsLexicon::lexiconFileName;
  writeFile(folder / LuxTtsLexicon::auxFileName, minimal);
  // Only the aux file exists in the folder, so the lexicon is the file that cannot be read. With
  // explicit paths the message names the path, while the default constructor below reports a
  // general one.
  EXPECT_EQ(tokenizerFailure([&] { LuxTtsG2p(missing, folder / LuxTtsLexicon::auxFileName); }),
            "LuxTTS tokenizer failure: cannot read " + missing.string() + ": no such file");

  // The resource folder: without it, or without one of the files, nothing loads.
  platform::BundleInfo info;
  platform::BundleInfo::overrideMain(info);
  EXPECT_EQ(tokenizerFailure([] { LuxTtsG2p(); }), "LuxTTS tokenizer failure: bundled G2P resources missing");
  info.resourceDirectory = folder.path();
  platform::BundleInfo::overrideMain(info);
  // The folder now exists but holds just the aux file, and the message is the same as with no
  // folder set.
  EXPECT_EQ(tokenizerFailure([] { LuxTtsG2p(); }), "LuxTTS tokenizer failure: bundled G2P resources missing");
  luxtts_testing::writeResources(folder.path());
  // The same process that failed twice now succeeds, so a failed load is not remembered: the
  // default constructor looks at the resource folder again.
  EXPECT_EQ(LuxTtsG2p().phonemizeNormalized("hello"), "h\u0259l\u02C8o\u028A");
  // The override is process-wide state. Clearing it keeps later tests from looking in the
  // temporary folder, which is gone by then.
  platform::BundleInfo::overrideMain(std::nullopt);
}

// Offsets are half-open and count characters, not bytes: "é" takes two bytes in UTF-8 but spans 15
// to 16. An apostrophe joins a word only from inside it, so "don't" is one token and "'tis" is
// two. A letter outside ASCII stands alone, while a digit of another script extends a digit run.
TEST(LuxTtsG2pTest, TextIsCutIntoWordsDigitRunsAndSingleCharacters) {
  using Token = LuxTtsG2p::RawToken;
  EXPECT_EQ(LuxTtsG2p::rawTokens(" don't 'tis caf\u00E9 12\u0663x\n-"),
            (std::vector<Token>{{"don't", 1, 6},
                                {"'", 7, 8},
                                {"tis", 8, 11},
                                {"caf", 12, 15},
                                {"\u00E9", 15, 16},
                                {"12\u0663", 17, 20},
                                {"x", 20, 21},
                                {"-", 22, 23}}));
  EXPECT_TRUE(LuxTtsG2p::rawTokens(" \t\n").empty());
}

// A full stop, comma or exclamation mark before a space or the end of the text stays in the
// output. Between two words without a space, "." is read as "dot" and "!" as "exclamation", while
// "," and "?" leave neither mark nor word. Dashes become "; " with or without spaces around them.
// "café" is cut into "caf", which is spelled, and "é", which has no letter name and leaves a bare
// stress mark.
TEST(LuxTtsG2pTest, ClausesKeepTheirPunctuationAndInnerMarksAreRead) {
  const struct {
    std::string text, phonemes;
  } cases[] = {
      {"", ""},
      {"   ", ""},
      {"Hello, world.", "h\u0259l\u02C8o\u028A, w\u02C8\u025C\u02D0ld."},
      {"Hi. Bye!", "h\u02C8a\u026A.b\u02C8a\u026A!"},
      {"Wait\u2026 what", "w\u02C8e\u026Atw\u02C8\u028Ct"},
      {"example.com", "\u026A\u0261z\u02C8\u00E6mp\u0259l d\u02C8\u0251\u02D0t k\u02C8\u0251\u02D0m"},
      {"wow!great",
       "w\u02C8a\u028A \u02C8\u025Bkskl\u0259m\u02CCe\u026A\u0283\u0259n \u0261\u0279\u02C8e\u026At"},
      {"a,b", "\u02C8e\u026A b\u02C8i\u02D0"},
      {"what?now", "w\u02C8\u028Ctn\u02C8a\u028A"},
      {"x \u2014 y", "\u02C8\u025Bks; w\u02C8a\u026A"},
      {"x\u2013y", "\u02C8\u025Bks; w\u02C8a\u026A"},
      {"well-known", "w\u02C8\u025Bln\u02C8o\u028An"},
      {"well - known", "w\u02C8\u025Bl n\u02C8o\u028An"},
      {"x-ray", "\u02C8\u025Bks\u0279e\u026A"},
      // "COVID" is a word in capitals, spelled; the digits after the hyphen read as nothing.
      {"COVID-19", "s\u02CCi\u02D0\u02CCo\u028Av\u02CCi\u02D0\u02CCa\u026Ad\u02C8i\u02D0"},
      {"don't", "d\u02C8o\u028Ant"},
      {"'tis", "t\u02C8\u026Az"},
      // The quotation marks break the clause before the third and fourth words.
      {"we go \"go\" home", "w\u02C8i\u02D0 \u0261\u02C8o\u028AP \u0261\u02C8o\u028AP h\u02C8o\u028Am"},
      {"we go home now", "w\u02C8i\u02D0 \u0261o\u028Ah\u02C8o\u028Am n\u02C8a\u028A"},
      {"caf\u00E9", "s\u02CCi\u02D0\u02CCe\u026A\u02C8\u025Bf \u02C8"},
  };
  // This entry point skips the normalizer, so digits arrive as digits and stay silent. Through
  // phonemize, below, "2" has already become a word and is pronounced.
  for (const auto& c : cases) EXPECT_EQ(g2p().phonemizeNormalized(c.text), c.phonemes) << c.text;
  // The normalizer runs first: the curly apostrophe and the number.
  EXPECT_EQ(g2p().phonemize("It\u2019s 2."), "\u026Ats t\u02C8u\u02D0.");
}

// Context is carried from word to word in counters that run down. "had" expects a past form for
// two words, so of three "read" after it the first two take the past reading and the third falls
// back to its row. After "to" a verb is expected for one word: "really" keeps that expectation
// alive, but "quickly" uses it up before "read" is reached.
TEST(LuxTtsG2pTest, ClauseReadingsDependOnWhatComesBeforeAndAfter) {
  const struct {
    std::string name;
    std::vector<Item> items;
    // A true value means a break before the item at that index: {false, true, false} separates
    // "of" from "course". A break also restarts the word count for pause words. "but" gives the
    // word before it a pause form only with two words ahead of it since the start or the last
    // break, and with a word after it.
    std::vector<bool> breaks;
    // There can be fewer readings than items, since a phrase yields one string for several words.
    // A trailing capital in the fixture's phonemes shows which form was taken: for "car", R before
    // an r, V before a vowel, F at the end and S at the start. P marks a pause form, and M the
    // plain row of "read" as opposed to a homograph reading.
    Strings readings;
  } cases[] = {
      {"the longest phrase wins",
       words({"of", "course", "not", "now"}),
       {},
       {"\u028Cvk\u0254\u02D0\u0279sn\u02C8\u0251\u02D0t", "n\u02C8a\u028A"}},
      {"a shorter phrase",
       words({"of", "course", "now"}),
       {},
       {"\u028Cvk\u02C8\u0254\u02D0\u0279s", "n\u02C8a\u028A"}},
      {"a break inside prevents the phrase",
       words({"of", "course", "now"}),
       {false, true, false},
       {"\u028Cv", "k\u02C8\u0254\u02D0\u0279s", "n\u02C8a\u028A"}},
      {"a phrase ending the clause without a final form is read word by word",
       words({"of", "course"}),
       {},
       {"\u028Cv k\u02C8\u0254\u02D0\u0279s"}},
      {"a final-only phrase at the end",
       words({"and", "so", "on"}),
       {},
       {"\u00E6nds\u0259\u028A\u02C8\u0251\u02D0n"}},
      {"a final-only phrase elsewhere",
       words({"and", "so", "on", "now"}),
       {},
       {"\u00E6nd", "s\u02C8o\u028A", "\u02C8\u0251\u02D0n", "n\u02C8a\u028A"}},
      {"a start phrase marked at-end as the whole clause",
       words({"thank", "you"}),
       {},
       {"\u03B8\u02C8\u00E6\u014Bkju\u02D0"}},
      {"a start phrase marked at-end before more words",
       words({"thank", "you", "now"}),
       {},
       {"\u03B8\u02C8\u00E6\u014Bk", "j\u02C8u\u02D0", "n\u02C8a\u028A"}},
      {"a past word steers the next two",
       words({"had", "read", "read", "read"}),
       {},
       {"h\u02C8\u00E6d", "\u0279\u02C8\u025Bd", "\u0279\u02C8\u025Bd", "\u0279\u02C8i\u02D0dM"}},
      {"an extending word keeps a verb expected",
       words({"to", "really", "read", "now"}),
       {},
       {"t\u0259", "\u0279\u02C8\u026Ali", "\u0279\u02C8i\u02D0d", "n\u02C8a\u028A"}},
      {"another word uses the expectation up",
       words({"to", "quickly", "read", "now"}),
       {},
       {"t\u0259", "kw\u02C8\u026Akli", "\u0279\u02C8i\u02D0dM", "n\u02C8a\u028A"}},
      {"a pause word after two words",
       words({"we", "went", "but", "home"}),
       {},
       {"w\u02C8i\u02D0", "w\u02C8\u025BntP", "b\u02C8\u028Ct", "h\u02C8o\u028Am"}},
      {"a pause word second in the clause",
       words({"went", "but", "home"}),
       {},
       {"w\u02C8\u025Bnt", "b\u02C8\u028Ct", "h\u02C8o\u028Am"}},
      {"a pause word second after a break",
       words({"we", "go", "went", "but", "home"}),
       {false, false, true, false, false},
       {"w\u02C8i\u02D0", "\u0261\u02C8o\u028AP", "w\u02C8\u025Bnt", "b\u02C8\u028Ct", "h\u02C8o\u028Am"}},
      {"a pause word ending the clause",
       words({"we", "go", "went", "but"}),
       {},
       {"w\u02C8i\u02D0", "\u0261\u02C8o\u028A", "w\u02C8\u025Bnt", "b\u02C8\u028Ct"}},
      {"capitals: a word read as a word, one spelled, one letter looked up",
       words({"NASA", "FBI", "A", "now"}),
       {},
       {"n\u02C8\u00E6s\u0259", "\u02CC\u025Bfb\u02CCi\u02D0\u02C8a\u026A", "\u02C8e\u026A",
        "n\u02C8a\u028A"}},
      {"before an r", words({"car", "red"}), {}, {"k\u02C8\u0251\u02D0R", "\u0279\u02C8\u025Bd"}},
      {"before a vowel", words({"car", "apple"}), {}, {"k\u02C8\u0251\u02D0V", "\u00E6p\u0259l"}},
      {"at the end", words({"red", "car"}), {}, {"\u0279\u02C8\u025Bd", "k\u02C8\u0251\u02D0F"}},
      {"at the start", words({"car", "now"}), {}, {"k\u02C8\u0251\u02D0S", "n\u02C8a\u028A"}},
      {"inside",
       words({"we", "car", "now"}),
       {},
       {"w\u02C8i\u02D0", "k\u02C8\u0251\u02D0", "n\u02C8a\u028A"}},
      {"an unstressed form takes the flap",
       words({"that", "apple"}),
       {},
       {"\u00F0\u0259\u027E", "\u00E6p\u0259l"}},
      {"an unstressed form whose end differs keeps no link",
       words({"for", "apple"}),
       {},
       {"f\u0259", "\u00E6p\u0259l"}},
      {"a stressed word after keeps the full form",
       words({"that", "hello"}),
       {},
       {"\u00F0\u00E6t", "h\u0259l\u02C8o\u028A"}},
      {"a compound without a row joins its parts",
       {Item::hyph({"well", "known"}), Item::word("now")},
       {},
       {"w\u02C8\u025Bln\u02C8o\u028An", "n\u02C8a\u028A"}},
      {"a compound with a row", {Item::hyph({"x", "ray"})}, {}, {"\u02C8\u025Bks\u0279e\u026A"}},
      {"a compound's last part in capitals is spelled",
       {Item::hyph({"well", "FBI"})},
       {},
       {"w\u02C8\u025Bl\u02CC\u025Bfb\u02CCi\u02D0\u02C8a\u026A"}},
      {"a literal stays as it is",
       {Item::word("we"), Item::literal("d\u02C8\u0251\u02D0t")},
       {},
       {"w\u02C8i\u02D0", "d\u02C8\u0251\u02D0t"}},
  };
  for (const auto& c : cases) {
    std::vector<bool> breaks = c.breaks;
    // The pronouncer is given one flag per item, so rows that leave the list empty are padded with
    // false, meaning no breaks.
    breaks.resize(c.items.size(), false);
    EXPECT_EQ(g2p().pronouncer().phonemizeClause(c.items, true, breaks), c.readings) << c.name;
  }
  // An empty clause gives an empty result, so callers need not check for one first.
  EXPECT_TRUE(g2p().pronouncer().phonemizeClause({}, true, {}).empty());
}

TEST(LuxTtsG2pTest, FlagWordsHomographKeysAndFirstPhones) {
  using Pronouncer = LuxTtsClausePronouncer;
  // A contraction is reduced to the word that steers its neighbours: a negation is dropped and
  // "'ll", "'ve" and "'s" become their verbs. "won't" needs a case of its own, as cutting off
  // "n't" would leave "wo". Case matters for the pronoun: "I" gives "i", but a lower-case "i"
  // gives nothing.
  const struct {
    std::string token;
    std::optional<std::string> flag;
  } flags[] = {{"I", "i"},        {"i", std::nullopt},  {"won't", "will"},
               {"can't", "can"},  {"Isn\u2019t", "is"}, {"they'll", "will"},
               {"we've", "have"}, {"he's", "is"},       {"Had", "had"}};
  for (const auto& c : flags) EXPECT_EQ(Pronouncer::flagWord(c.token), c.flag) << c.token;

  const struct {
    // The counters are tried in a fixed order. The first wins over the fourth, giving "verb", and
    // the fourth wins over the third, giving "past" rather than "noun". The second yields "verb"
    // for "Reads" but nothing for "read".
    Pronouncer::Counters counters;
    std::string token;
    std::optional<std::string> key;
  } keys[] = {{{1, 0, 0, 1}, "read", "verb"},       {{0, 1, 0, 0}, "Reads", "verb"},
              {{0, 1, 0, 0}, "read", std::nullopt}, {{0, 0, 1, 1}, "read", "past"},
              {{0, 0, 1, 0}, "read", "noun"},       {{}, "read", std::nullopt}};
  for (const auto& c : keys) EXPECT_EQ(c.counters.homographKey(c.token), c.key) << c.token;

  // Stress marks are skipped and a single character is returned, so the diphthong "aɪ" gives "a".
  // A string with nothing but stress marks has no first phone, just like an empty one.
  EXPECT_EQ(Pronouncer::firstPhone("\u02C8a\u026A"), "a");
  EXPECT_EQ(Pronouncer::firstPhone("\u02CC\u02C8"), std::nullopt);
  EXPECT_EQ(Pronouncer::firstPhone(""), std::nullopt);
}

// An ending such as "'s", "s", "s’" or "s'" is taken off, the stem is looked up, and the ending's
// sound is added to its phonemes. Mixed case is cut into parts joined by a space, where a single
// letter is read by its name, as in "iDog". What remains is spelled.
TEST(LuxTtsG2pTest, WordsWithoutARowAreReadFromKnownPartsOrSpelled) {
  namespace fallback = LuxTtsWordFallback;
  const LuxTtsLexicon& lexicon = g2p().lexicon();
  const struct {
    std::string word, reading;
  } readings[] = {
      {"dog's", "d\u02C8\u0254\u0261z"},
      {"dogs", "d\u02C8\u0254\u0261z"},
      {"Dogs\u2019", "d\u02C8\u0254\u0261z"},
      {"cats'", "k\u02C8\u00E6ts"},
      {"buses", fallback::spellLetters(lexicon, "buses")},  // no row for "buse": spelled
      {"CatDog", "k\u02C8\u00E6t d\u02C8\u0254\u0261"},
      {"iDog", "\u02C8a\u026A d\u02C8\u0254\u0261"},
      {"ZX", fallback::spellLetters(lexicon, "ZX")},
      {"qwzx", fallback::spellLetters(lexicon, "qwzx")},
  };
  // For the spelled words the expected value comes from spellLetters itself, so those rows check
  // only that spelling was chosen. The checks below pin down what spelling produces.
  for (const auto& c : readings) EXPECT_EQ(g2p().oovPron(c.word), c.reading) << c.word;

  // The last letter takes the primary stress and those before it the secondary one. The mark
  // replaces the one inside the letter's name, so "b" changes from "bˈiː" to "bˌiː" and its
  // consonant stays in front.
  EXPECT_EQ(fallback::spellLetters(lexicon, "ABC"), "\u02CCe\u026Ab\u02CCi\u02D0s\u02C8i\u02D0");
  // Characters that are not letters are skipped before the stress is placed, so "b" still counts
  // as the last letter.
  EXPECT_EQ(fallback::spellLetters(lexicon, "a-b"), "\u02CCe\u026Ab\u02C8i\u02D0");
  EXPECT_EQ(fallback::spellLetters(lexicon, "42"), "");
  EXPECT_EQ(fallback::spellLetters(lexicon, "ZX"), "\u02CC\u02C8");  // letters without a name
  EXPECT_EQ(fallback::letterNameWithStress("\u02C8\u025Bf", "\u02CC"), "\u02CC\u025Bf");
  EXPECT_EQ(fallback::letterNameWithStress("", "\u02C8"), "\u02C8");
  // A name without a stress mark of its own gets the new one in front, since there is no position
  // to reuse.
  EXPECT_EQ(fallback::letterNameWithStress("\u014B", "\u02C8"), "\u02C8\u014B");

  const struct {
    std::string pron, suffixed;
  } endings[] = {{"b\u02C8\u028Cs", "b\u02C8\u028Cs\u026Az"},
                 {"k\u02C8\u00E6t", "k\u02C8\u00E6ts"},
                 {"d\u02C8\u0254\u0261", "d\u02C8\u0254\u0261z"},
                 {"f\u0254\u02D0", "f\u0254\u02D0z"},
                 {"", ""}};
  // The last sound decides the ending: "s" takes "ɪz", the voiceless "t" takes "s", and the voiced
  // "ɡ" takes "z". A long vowel ends in a length mark and also takes "z". An empty pronunciation
  // stays empty, so no lone ending is produced.
  for (const auto& c : endings) EXPECT_EQ(fallback::suffixS(c.pron), c.suffixed) << c.pron;

  const struct {
    std::string word;
    Strings parts;
  } splits[] = {{"HTMLParser", {"HTML", "Parser"}}, {"McDonald", {"Mc", "Donald"}},
                {"iPhone", {"i", "Phone"}},         {"USA", {"USA"}},
                {"O'Neil", {"O'", "Neil"}},         {"a1b", {"a", "1b"}}};
  // A part starts where a capital follows a lower-case letter, and the last capital of a run goes
  // with the lower-case letters after it, which gives "HTML" and "Parser". An apostrophe stays
  // with the part on its left. A digit after a letter opens a new part, but a letter after a digit
  // does not, hence "1b". Joined together, the parts give the word back unchanged.
  for (const auto& c : splits) EXPECT_EQ(fallback::camelParts(c.word), c.parts) << c.word;
}

}  // namespace
}  // namespace rivulet
