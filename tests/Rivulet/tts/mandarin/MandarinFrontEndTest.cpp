/*
 * Checks the steps that turn Mandarin text into bopomofo, first one by one and then joined in
 * MandarinG2P. Most tests walk a table of cases, and the sandhi and erhua tables are written as
 * digit pinyin that two helpers convert to and from syllable lists. Binary tables and dictionaries
 * are built in memory as byte strings, so no asset files are needed. The last tests run phonemize
 * on small dictionaries, where the order of the steps shows in the result.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Rivulet/tts/mandarin/MandarinAssetError.hpp"
#include "Rivulet/tts/mandarin/MandarinBertTokenizer.hpp"
#include "Rivulet/tts/mandarin/MandarinBopomofoMap.hpp"
#include "Rivulet/tts/mandarin/MandarinCustomLexicon.hpp"
#include "Rivulet/tts/mandarin/MandarinErhua.hpp"
#include "Rivulet/tts/mandarin/MandarinG2P.hpp"
#include "Rivulet/tts/mandarin/MandarinInputError.hpp"
#include "Rivulet/tts/mandarin/MandarinJiebaHmm.hpp"
#include "Rivulet/tts/mandarin/MandarinNumberNormalizer.hpp"
#include "Rivulet/tts/mandarin/MandarinPinyinDict.hpp"
#include "Rivulet/tts/mandarin/MandarinPinyinNormalizer.hpp"
#include "Rivulet/tts/mandarin/MandarinPolyphoneCatalog.hpp"
#include "Rivulet/tts/mandarin/MandarinToneSandhi.hpp"
#include "tests/support/ml/FakeModel.hpp"

namespace rivulet {
namespace {

// "ni3 hao3" -> syllables.
std::vector<MandarinSyllable> syllables(const std::string& text) {
  // The text must have single spaces and tones 1 to 5, because the parsed result is dereferenced
  // without a check and parseDigitForm gives nothing for an empty piece. An empty text gives an
  // empty list.
  std::vector<MandarinSyllable> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    // The last syllable has no space after it. For "ni3 hao3" the pieces are 0 to 3 and 4 to 8;
    // start then becomes 9, past the size of 8, and the loop ends.
    if (end == std::string::npos) end = text.size();
    out.push_back(*MandarinPinyinNormalizer::parseDigitForm(text.substr(start, end - start)));
    start = end + 1;
  }
  return out;
}

// The erhua flag is not written out, so a test that cares about it has to compare the flags
// separately.
std::string written(const std::vector<MandarinSyllable>& list) {
  std::string out;
  for (const MandarinSyllable& s : list) out += (out.empty() ? "" : " ") + s.base + std::to_string(s.tone);
  return out;
}

TEST(MandarinToneSandhiTest, BuYiAndThirdToneRules) {
  // Without word bounds the whole list is one stretch. bu4 turns to tone 2 before a fourth tone;
  // yi1 turns to 2 before a fourth tone, to 4 before tian1, and stays before a neutral tone. In a
  // run of third tones all but the last turn to 2, so 3 3 3 becomes 2 2 3.
  const struct {
    const char* in;
    const char* plain;
  } cases[] = {{"bu4 shi4", "bu2 shi4"},
               {"yi1 ge4", "yi2 ge4"},
               {"yi1 tian1", "yi4 tian1"},
               {"yi1 ma5", "yi1 ma5"},
               {"bu4 hao3", "bu4 hao3"},
               {"ni3 hao3", "ni2 hao3"},
               {"wo3 xiang3 mai3", "wo2 xiang2 mai3"},
               {"shi4 bu4 shi4", "shi4 bu2 shi4"},
               {"hao3", "hao3"}};
  for (const auto& [in, plain] : cases) {
    SCOPED_TRACE(in);
    std::vector<MandarinSyllable> list = syllables(in);
    MandarinToneSandhi::apply(list);
    EXPECT_EQ(written(list), plain);
  }
}

TEST(MandarinToneSandhiTest, WordsAndTagsKeepRunsInsideWords) {
  // Word ranges are half-open syllable indices with one tag each. With {1,3} as a word, wo3 stays
  // outside the run, yet in the second case mai3 joins the word before it, so a word's edge does
  // not always end a run. The two "yi1 ge4" cases share their ranges and differ only in the tag:
  // "m" keeps yi1 and "d" gives yi2.
  const struct {
    const char* in;
    std::vector<std::pair<int, int>> words;
    std::vector<std::string> tags;
    const char* out;
  } cases[] = {
      {"wo3 xiang3 mai3", {{0, 1}, {1, 3}}, {"r", "v"}, "wo3 xiang2 mai3"},
      {"wo3 xiang3 mai3", {{0, 2}, {2, 3}}, {"v", "v"}, "wo2 xiang2 mai3"},
      {"shi4 bu4 shi4", {{0, 1}, {1, 2}, {2, 3}}, {"v", "d", "v"}, "shi4 bu4 shi4"},
      {"yi1 ge4", {{0, 1}, {1, 2}}, {"m", "q"}, "yi1 ge4"},
      {"yi1 ge4", {{0, 1}, {1, 2}}, {"d", "q"}, "yi2 ge4"},
  };
  for (const auto& c : cases) {
    // The inputs repeat between cases, so the expected output is what tells them apart in a
    // failure message.
    SCOPED_TRACE(c.out);
    std::vector<MandarinSyllable> list = syllables(c.in);
    MandarinToneSandhiPOS::apply(list, c.words, c.tags);
    EXPECT_EQ(written(list), c.out);
  }
}

TEST(MandarinBopomofoMapTest, SyllablesEncodeToInitialFinalAndTone) {
  // Tone 0 writes no digit, and erhua puts ㄦ between the final and the tone. The u of "ju" is
  // written ㄩ like that of "yu", while "gui" and "lun" get their own symbols. "lue" has no
  // encoding, since the normalizer spells that syllable "lve"; unknown and empty syllables give
  // nullopt, not an empty string.
  const struct {
    const char* syllable;
    int tone;
    bool erhua;
    std::optional<std::string> out;
  } cases[] = {
      {"zhi", 1, false, "ㄓ十1"},      {"si", 4, false, "ㄙㄭ4"},       {"ri", 4, false, "ㄖ十4"},
      {"yu", 2, false, "ㄩ2"},         {"ju", 4, false, "ㄐㄩ4"},       {"jue", 2, false, "ㄐ月2"},
      {"xian", 1, false, "ㄒ言1"},     {"gui", 4, false, "ㄍ为4"},      {"liu", 2, false, "ㄌ又2"},
      {"lun", 2, false, "ㄌ文2"},      {"er", 2, false, "ㄦ2"},         {"hua", 1, true, "ㄏ穵ㄦ1"},
      {"nv", 3, false, "ㄋㄩ3"},       {"ni", 0, false, "ㄋㄧ"},        {"m", 2, false, "ㄇ2"},
      {"lue", 4, false, std::nullopt}, {"xyz", 1, false, std::nullopt}, {"", 1, false, std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.syllable);
    EXPECT_EQ(MandarinBopomofoMap::encode(c.syllable, c.tone, c.erhua), c.out);
  }
}

TEST(MandarinPinyinNormalizerTest, ToneMarksAndDigitForms) {
  // The mark is taken off the vowel and becomes the tone, no mark means tone 5, and ü is spelled
  // v. A capital vowel with a mark is not recognized: "Ā" comes back whole with tone 5.
  const struct {
    const char* in;
    const char* base;
    int tone;
  } marked[] = {{"zhōng", "zhong", 1}, {"lǜ", "lv", 4}, {"ma", "ma", 5}, {"ḿ", "m", 2},
                {"lüè", "lve", 4},     {"ü", "v", 5},   {"Ā", "Ā", 5}};
  for (const auto& [in, base, tone] : marked) {
    SCOPED_TRACE(in);
    EXPECT_EQ(MandarinPinyinNormalizer::normalize(in), (MandarinSyllable{base, tone, false}));
  }
  // The digit form does fold case, and accepts both ü and v for the same vowel.
  EXPECT_EQ(MandarinPinyinNormalizer::parseDigitForm("ZHONG1"), (MandarinSyllable{"zhong", 1, false}));
  EXPECT_EQ(MandarinPinyinNormalizer::parseDigitForm("Lü4"), (MandarinSyllable{"lv", 4, false}));
  EXPECT_EQ(MandarinPinyinNormalizer::parseDigitForm("lv4"), (MandarinSyllable{"lv", 4, false}));
  // Each input breaks one rule: a tone below 1, a tone above 5, no letters before the digit, a
  // character that is not a letter, and no text at all.
  for (const char* bad : {"ma0", "ma6", "1", "zh-ong1", ""}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(MandarinPinyinNormalizer::parseDigitForm(bad));
  }
}

TEST(MandarinErhuaTest, ErJoinsTheSyllableBefore) {
  // An er2 after another syllable is removed and flags that syllable. It stays when the syllable
  // before is itself er, or when there is none.
  const struct {
    const char* in;
    const char* out;
    std::vector<bool> erhua;
  } cases[] = {{"hua1 er2", "hua1", {true}}, {"er2 er2", "er2 er2", {false, false}}, {"er2", "er2", {false}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    std::vector<MandarinSyllable> list = syllables(c.in);
    MandarinErhua::merge(list);
    EXPECT_EQ(written(list), c.out);
    std::vector<bool> flags;
    for (const auto& s : list) flags.push_back(s.erhua);
    EXPECT_EQ(flags, c.erhua);
  }
}

TEST(MandarinNumberNormalizerTest, ReadingsOfDatesTimesMoneyAndNumbers) {
  // A gap of zeros reads as one 零: 100010 is 十万 + 零 + 一十. Zeros at the end of a fraction are
  // dropped, so 12.50 reads 十二点五 and 2.0 reads 二. The 17-digit number is read digit by digit
  // instead of as a quantity.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"2024年3月5号", "二零二四年三月五日"},
      {"2024-03-05", "二零二四年三月五日"},
      {"2024/3/5", "二零二四年三月五日"},
      {"2024年", "二零二四年"},
      // A trailing 日 belongs to the date instead of stopping it.
      {"2024-03-05日", "二零二四年三月五日"},
      {"12:30", "十二点三十分"},
      // Minutes and seconds under ten keep their zero; a full hour is 整.
      {"08:05:09", "八点零五分零九秒"},
      {"0:00", "零点整"},
      {"¥12.50", "十二点五元"},
      {"$0.99", "零点九九美元"},
      {"€5", "五欧元"},
      // Thousands separators belong to the amount.
      {"¥1,000", "一千元"},
      {"1,234,567", "一百二十三万四千五百六十七"},
      {"50%", "百分之五十"},
      {"3/4", "四分之三"},
      {"3.14", "三点一四"},
      {"2.0", "二"},
      {"10", "十"},
      {"100010", "十万零一十"},
      {"100000001", "一亿零一"},
      {"20000", "二万"},
      // A leading minus is read; a hyphen between numbers is not.
      {"-5", "负五"},
      {"气温-3.5度", "气温负三点五度"},
      {"3-5", "三-五"},
      {"12345678901234567", "一二三四五六七八九零一二三四五六七"},
  };
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(in);
    EXPECT_EQ(MandarinNumberNormalizer::normalize(in), out);
  }
  // With no digits before the point the reading starts at 点 without a 零, and with none after it
  // the point is dropped.
  EXPECT_EQ(MandarinNumberNormalizer::decimal(".5"), "点五");
  EXPECT_EQ(MandarinNumberNormalizer::decimal("1."), "一");
  // 一 before 十 is left out only at the head of the number: 15 is 十五, but the same 15 after 十五万零
  // reads 一十五.
  EXPECT_EQ(MandarinNumberNormalizer::cardinal(15), "十五");
  EXPECT_EQ(MandarinNumberNormalizer::cardinal(150015), "十五万零一十五");
}

// Both helpers copy the value's bytes in the host's order, which gives little-endian records on a
// little-endian host.
std::string le32(std::uint32_t value) { return std::string(reinterpret_cast<const char*>(&value), 4); }
std::string f32(float value) { return std::string(reinterpret_cast<const char*>(&value), 4); }

TEST(MandarinJiebaHmmTest, TablesParseAndViterbiCutsWords) {
  // The start table is four floats (16 bytes), the transitions are four by four (64 bytes), and an
  // emission record is a code point and four floats (20 bytes). Each case gets one size wrong and
  // keeps the tables before it right, so the named table is the one that fails.
  const struct {
    std::size_t start, trans, emit;
    const char* message;
  } sizes[] = {{12, 64, 0, "Jieba HMM table start has size 12 bytes, expected 16"},
               {16, 60, 0, "Jieba HMM table trans has size 60 bytes, expected 64"},
               {16, 64, 19, "Jieba HMM table emit (size not a multiple of 20) is truncated"}};
  for (const auto& c : sizes) {
    try {
      MandarinJiebaHmmTables::parse(std::string(c.start, '\0'), std::string(c.trans, '\0'),
                                    std::string(c.emit, '\0'));
      // FAIL reports and returns from the test instead of throwing the caught type, so the handler
      // below can't hide a missing exception.
      FAIL() << c.message;
    } catch (const MandarinAssetError& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
  // 0x110000 is one past the last Unicode code point. The record has its full 20 bytes, so only
  // the value can be refused.
  EXPECT_THROW(MandarinJiebaHmmTables::parse(std::string(16, '\0'), std::string(64, '\0'),
                                             le32(0x110000) + std::string(16, '\0')),
               MandarinAssetError);

  // Start in begin or single; begin -> end, end -> begin are likely; 天 prefers single.
  const float lo = -20.0f;
  // States run begin, middle, end, single in all three tables; in the transitions the row is the
  // state left and the column the state entered.
  std::string start = f32(-0.5f) + f32(lo) + f32(lo) + f32(-1.0f);
  std::string trans;
  const float rows[4][4] = {
      {lo, -2.0f, -0.1f, lo}, {lo, -1.0f, -0.5f, lo}, {-0.5f, lo, lo, -1.0f}, {-0.7f, lo, lo, -0.7f}};
  for (const auto& row : rows)
    for (float value : row) trans += f32(value);
  std::string emit;
  const auto record = [&emit](char32_t c, float b, float m, float e, float s) {
    emit += le32(c) + f32(b) + f32(m) + f32(e) + f32(s);
  };
  record(U'今', -1, lo, lo, -8);
  record(U'天', lo, lo, -8, -1);
  record(U'天', -8, lo, -1, lo);  // a later record replaces the earlier one
  record(U'好', -1, lo, -8, -8);
  const MandarinJiebaHmm hmm(MandarinJiebaHmmTables::parse(start, trans, emit));
  // Begin then end scores -0.5 - 1 - 0.1 - 1 = -2.6, against -1 - 8 - 0.7 - 20 = -29.7 for two
  // singles, so the two characters stay one word.
  EXPECT_EQ(hmm.segment("今天"), (std::vector<std::string>{"今天"}));
  EXPECT_EQ(hmm.segment(""), std::vector<std::string>{});
  EXPECT_EQ(hmm.segment("今"), std::vector<std::string>{"今"});
  std::string joined;
  // "x" has no emission record. The check is that no text is lost or reordered, not where the cuts
  // fall.
  for (const std::string& word : hmm.segment("今天好天气x")) joined += word;
  EXPECT_EQ(joined, "今天好天气x");
}

TEST(MandarinPinyinDictTest, RecordsParseAndTruncationIsNamed) {
  // Each input stops at a later field. A single is a code point, a count of readings, then a
  // length byte and text for each: the second case promises five bytes and holds two. A phrase
  // starts with a two-byte length, and the third case ends before its count. In the last case the
  // length fits but 0xff is not UTF-8, which is reported as truncated too. The explicit size of 2
  // keeps the zero byte that a C string would end at.
  const struct {
    std::string singles;
    std::string phrases;
    const char* message;
  } bad[] = {{std::string(4, '\0'), "", "Mandarin G2P dict singles is truncated"},
             {le32(U'好') + "\x01\x05"
                            "ha",
              "", "Mandarin G2P dict singles pinyin payload is truncated"},
             {"", std::string("\x02\x00", 2) + "ab", "Mandarin G2P dict phrases payload is truncated"},
             {"", std::string("\x01\x00", 2) + "a\x01\x01\xff",
              "Mandarin G2P dict phrases pinyin utf8 is truncated"}};
  for (const auto& c : bad) {
    SCOPED_TRACE(c.message);
    try {
      // Both parsers run for each case. An empty input parses without error, so the phrase cases
      // get past this call and fail in the next one.
      MandarinPinyinDict::parseSingles(c.singles);
      MandarinPinyinDict::parsePhrases(c.phrases);
      FAIL();
    } catch (const MandarinAssetError& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
  const std::string phrase = "你好世界";
  // The length 0x0c counts bytes: four characters of three bytes in UTF-8. The longest phrase is
  // counted in characters, hence 4 below. Both records hold zero readings, which is accepted and
  // leaves an empty list.
  const MandarinPinyinDict dict(
      MandarinPinyinDict::parsePhrases(std::string("\x0c\x00", 2) + phrase + std::string(1, '\0')),
      MandarinPinyinDict::parseSingles(le32(U'好') + std::string(1, '\0')));
  EXPECT_EQ(dict.maxPhraseCharCount(), 4);
  EXPECT_TRUE(dict.singles().at(U'好').empty());
  // Even an empty dictionary reports 1, not 0.
  EXPECT_EQ(MandarinPinyinDict({}, {}).maxPhraseCharCount(), 1);
}

TEST(MandarinPolyphoneCatalogTest, LabelsAreSortedAndCandidatesKeepFileOrder) {
  // Fields may be split by tabs or spaces, and comments, blank lines and a carriage return are
  // passed over. A label's id is its place in the sorted list without duplicates: ㄏㄤˊ is 0, ㄒㄧㄥˊ
  // 1, ㄔㄤˊ 2. 行 lists ㄒㄧㄥˊ first in the file, so its candidates are 1, 0, and the repeated line
  // adds nothing.
  const MandarinPolyphoneCatalog catalog("# comment\n\n行\tㄒㄧㄥˊ\r\n行  ㄏㄤˊ\n长 ㄔㄤˊ\n行\tㄒㄧㄥˊ\n");
  EXPECT_EQ(catalog.labels(), (std::vector<std::string>{"ㄏㄤˊ", "ㄒㄧㄥˊ", "ㄔㄤˊ"}));
  EXPECT_EQ(*catalog.candidates("行"), (std::vector<int>{1, 0}));
  // Valid ids here are 0 to 2; the values just outside give nullopt instead of throwing.
  EXPECT_EQ(catalog.bopomofo(-1), std::nullopt);
  EXPECT_EQ(catalog.bopomofo(3), std::nullopt);
  EXPECT_EQ(MandarinPolyphoneCatalog::toneDigitForm("ㄏㄠˇ"), "ㄏㄠ3");
  // A syllable without a mark is first tone, so it gains a 1, but an empty text stays empty.
  EXPECT_EQ(MandarinPolyphoneCatalog::toneDigitForm("ㄇㄚ"), "ㄇㄚ1");
  EXPECT_EQ(MandarinPolyphoneCatalog::toneDigitForm(""), "");
  try {
    MandarinPolyphoneCatalog("行行 ㄏㄤˊ");
    FAIL();
  } catch (const MandarinAssetError& error) {
    EXPECT_EQ(std::string(error.what()),
              "POLYPHONIC_CHARS.txt parse error: expected single hanzi in column 1, got '行行'");
  }
}

TEST(MandarinBertTokenizerTest, EncodingFramesPadsAndCuts) {
  // The length of 4 includes [CLS] and [SEP], which leaves room for two characters. In the second
  // encoding "x" becomes [UNK] (1), the third character is cut and [SEP] is still written last.
  // Character i sits at position i + 1, and a cut character has no position entry.
  const MandarinBertTokenizer tokenizer({{"[PAD]", 0}, {"[UNK]", 1}, {"[CLS]", 2}, {"[SEP]", 3}, {"好", 7}});
  const MandarinBertTokenizer::Encoded empty = tokenizer.encode({}, 4);
  EXPECT_EQ(empty.inputIds, (std::vector<std::int32_t>{2, 3, 0, 0}));
  EXPECT_EQ(empty.attentionMask, (std::vector<std::int32_t>{1, 1, 0, 0}));
  const MandarinBertTokenizer::Encoded cut = tokenizer.encode({"好", "x", "好"}, 4);
  EXPECT_EQ(cut.inputIds, (std::vector<std::int32_t>{2, 7, 1, 3}));
  EXPECT_EQ(cut.tokenPositionForChar, (std::vector<std::int64_t>{1, 2}));
  EXPECT_THROW(MandarinBertTokenizer({{"[PAD]", 0}}), MandarinAssetError);
}

TEST(MandarinCustomLexiconTest, FilesParseTokensAreCheckedAndLongestWordWins) {
  // Spaces around an entry and tabs between tokens are accepted, and "@" marks a token as bopomofo
  // instead of pinyin.
  const MandarinCustomLexicon lexicon = MandarinCustomLexicon::parse(
      "# word  tokens\n  重庆   chong2\tqing4  \n哈哈 @ㄏㄚ1 @ㄏㄚ5\n银 yin2\n银行 yin2 hang2\n");
  EXPECT_EQ(lexicon.count(), 4u);
  EXPECT_EQ(lexicon.maxKeyCharCount(), 2);
  const auto match = lexicon.longestMatch({"银", "行", "家"}, 0);
  ASSERT_TRUE(match);
  // The first member is how many characters were matched: 银行 wins with 2, and 银 matches with 1
  // when 行 does not follow. A start index at the end of the list gives no match.
  EXPECT_EQ(match->first, 2);
  EXPECT_EQ(lexicon.longestMatch({"银", "子"}, 0)->first, 1);
  EXPECT_FALSE(lexicon.longestMatch({"银"}, 1));

  const struct {
    const char* text;
    const char* message;
  } bad[] = {
      {"重 zhong4\n\n重庆\n",
       "Mandarin input processing failed: MandarinCustomLexicon: line 3 has no tokens: '重庆'"},
      {"# x\n重 zhong4\n\n\n重 chong2\n",
       "Mandarin input processing failed: MandarinCustomLexicon: duplicate word '重' on line 5"},
      {"字 zi6\n",
       "Mandarin input processing failed: MandarinCustomLexicon: '字' has invalid pinyin token 'zi6' "
       "(expected base+tone-digit, e.g. 'zi4')"},
      {"略 lue4\n",
       "Mandarin input processing failed: MandarinCustomLexicon: '略' token 'lue4' parsed but "
       "MandarinBopomofoMap can't encode it"},
      {"哈 @\n", "Mandarin input processing failed: MandarinCustomLexicon: '哈' has a bare '@' token"},
      {"你 @ㄋㄧ3，\n",
       "Mandarin input processing failed: MandarinCustomLexicon: '你' bopomofo token contains char "
       "'，' that is not in the v1.1-zh vocab"},
  };
  for (const auto& [text, message] : bad) {
    SCOPED_TRACE(text);
    try {
      MandarinCustomLexicon::parse(text);
      FAIL();
    } catch (const MandarinInputError& error) {
      EXPECT_EQ(std::string(error.what()), message);
    }
  }
}

// 你好 and 世界 as phrases; 好 alone has two readings, 行 too.
MandarinPinyinDict smallDict() {
  return MandarinPinyinDict({{"你好", {"nǐ", "hǎo"}}, {"世界", {"shì", "jiè"}}}, {{U'你', {"nǐ"}},
                                                                                  {U'好', {"hǎo", "hào"}},
                                                                                  {U'吗', {"ma"}},
                                                                                  {U'对', {"duì"}},
                                                                                  {U'一', {"yī"}},
                                                                                  {U'个', {"gè"}},
                                                                                  {U'花', {"huā"}},
                                                                                  {U'儿', {"ér"}}});
}

TEST(MandarinG2PTest, TextBecomesBopomofoWithSandhiErhuaAndPassThrough) {
  // Full-width punctuation becomes its plain form, corner brackets become curly quotes, and Latin
  // letters pass through. "1个" shows the order of steps: the digit becomes 一 before sandhi runs,
  // so it reads ㄧ2 just like "一个".
  const MandarinG2P g2p(smallDict());
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"你好，世界", "ㄋㄧ2ㄏㄠ3,ㄕ十4ㄐㄝ4"},
               {"你好, 世界", "ㄋㄧ2ㄏㄠ3, ㄕ十4ㄐㄝ4"},
               {"「对」", "\u201Cㄉ为4\u201D"},
               {"OK吗", "OKㄇㄚ5"},
               {"一个", "ㄧ2ㄍㄜ4"},
               {"花儿", "ㄏ穵ㄦ1"},
               {"1个", "ㄧ2ㄍㄜ4"}};
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(in);
    EXPECT_EQ(g2p.phonemize(in), out);
  }
  // Text of white space alone is an input error, not an empty result.
  EXPECT_THROW(g2p.phonemize(" \n "), MandarinInputError);
  EXPECT_TRUE(MandarinG2P::looksLikeHanzi("abc中"));
  // 〇 (U+3007) lies outside the main block of Chinese ideographs but still counts. One such
  // character is enough, while kana do not count.
  EXPECT_TRUE(MandarinG2P::looksLikeHanzi("〇"));
  EXPECT_FALSE(MandarinG2P::looksLikeHanzi("ひらがな"));
  EXPECT_FALSE(MandarinG2P::looksLikeHanzi(""));

  MandarinG2P withLexicon(smallDict());
  withLexicon.customLexicon = MandarinCustomLexicon::parse("你 ni2\n");
  EXPECT_EQ(withLexicon.phonemize("你好"), "ㄋㄧ2ㄏㄠ3");  // the user's word wins over the phrase
}

// A polyphone model scripted to score the label given for each target position highest.
std::shared_ptr<MandarinG2pwModel> scriptedPolyphoneModel(int preferredLabel, bool fails = false) {
  // The logits hold one score for each of the catalog's two labels, so preferredLabel must be 0
  // (ㄏㄠˇ) or 1 (ㄏㄠˋ). The input is ignored, and a scripted failure is thrown from inside the
  // prediction, where phonemize has to deal with it.
  auto model = std::make_shared<testing_support::FakeModel>(
      platform::ModelDescription{}, [preferredLabel, fails](const platform::FeatureProvider&, auto*) {
        if (fails) throw std::runtime_error("scripted failure");
        platform::MultiArray logits({1, 2}, platform::MultiArrayDataType::float32);
        logits.setValue(preferredLabel, 5.0);
        return platform::FeatureDictionary{{"logits", logits}};
      });
  return std::make_shared<MandarinG2pwModel>(
      model, MandarinBertTokenizer({{"[PAD]", 0}, {"[UNK]", 1}, {"[CLS]", 2}, {"[SEP]", 3}}),
      MandarinPolyphoneCatalog("好 ㄏㄠˇ\n好 ㄏㄠˋ\n"), 16);
}

TEST(MandarinG2PTest, AResolvedPolyphoneStaysInItsRunForSandhi) {
  // Without the phrase, 你好 reads 好 from the singles: a polyphone target. Label 0 (ㄏㄠˇ)
  // must still give 你 its third-tone sandhi.
  MandarinPinyinDict dict({}, {{U'你', {"nǐ"}}, {U'好', {"hào", "hǎo"}}});
  // The dictionary lists hào first, so a third tone here can only come from the model's choice. It
  // must be in place before sandhi: hao3 turns ni3 into ni2, whereas label 1 gives hao4 and leaves
  // ni3 as it is.
  const MandarinG2P chosen(dict, std::nullopt, scriptedPolyphoneModel(0));
  EXPECT_EQ(chosen.phonemize("你好"), "ㄋㄧ2ㄏㄠ3");
  const MandarinG2P fourth(dict, std::nullopt, scriptedPolyphoneModel(1));
  EXPECT_EQ(fourth.phonemize("你好"), "ㄋㄧ3ㄏㄠ4");
  // The model's exception does not reach the caller. The reading falls back to hào, so the result
  // equals that of label 1.
  const MandarinG2P failing(dict, std::nullopt, scriptedPolyphoneModel(0, true));
  EXPECT_EQ(failing.phonemize("你好"), "ㄋㄧ3ㄏㄠ4");  // the dictionary's first reading
}

}  // namespace
}  // namespace rivulet
