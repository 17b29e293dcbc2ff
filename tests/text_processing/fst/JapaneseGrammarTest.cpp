// The Japanese grammars, class by class, each with punctuation beside the class.
#include "tests/text_processing/fst/GrammarCases.hpp"

namespace text_processing::testing {
namespace {

void expectJapanese(const std::vector<GrammarCase>& cases) { expectReadings("ja", cases); }

TEST(JapaneseGrammarTest, NumbersOrdinalsDecimalsAndFractions) {
  expectJapanese({
      {"人口は1,000,000人です。", "人口は百万人です。"},
      {"第1位と2番目、", "第一位と二番目、"},
      {"3.14と3/4。", "三点一四と四分の三。"},
      {"「10000000」と1100", "「一千万」と千百"},
  });
}

TEST(JapaneseGrammarTest, RangesReadTheWaveDashAsKara) {
  expectJapanese({
      {"3〜5人。", "三から五人。"},
      {"10:00〜12:00に会議。", "十時から十二時に会議。"},
      {"100～200円、", "百から二百円、"},
      {"1~3km", "一から三キロメートル"},
  });
}

TEST(JapaneseGrammarTest, DatesWithWeekdayMarksAndTimes) {
  expectJapanese({
      {"12月25日(月)に。", "十二月二十五日げつようびに。"},
      {"2024年1月6日（土）、", "二千二十四年一月六日どようび、"},
      {"2024/01/07㈰", "二千二十四年一月七日にちようび"},
      {"10:30に会いましょう。", "十時三十分に会いましょう。"},
  });
}

TEST(JapaneseGrammarTest, MoneyAndMeasures) {
  expectJapanese({
      {"価格は¥1,000、", "価格は千円、"},
      {"$5.50と100円。", "五ドル五十セントと百円。"},
      {"5km、3kg、50%。", "五キロメートル、三キログラム、五十パーセント。"},
      {"25℃、2h。", "二十五度、二時間。"},
  });
}

TEST(JapaneseGrammarTest, TelephoneRomanNumeralsSerialCodesAddressesAndAbbreviations) {
  expectJapanese({
      {"03-1234-5678に電話。", "〇三の一二三四の五六七八に電話。"},
      {"090-1234-5678、", "〇九〇の一二三四の五六七八、"},
      {"ファイナルファンタジーⅦ。", "ファイナルファンタジー七。"},
      {"A320に乗る。", "A三百二十に乗る。"},
      {"(株)山田と㈲田中", "かぶしきがいしゃ山田とゆうげんがいしゃ田中"},
      {"info@example.jpへ。", "infoアットexampleドットjpへ。"},
  });
}

}  // namespace
}  // namespace text_processing::testing
