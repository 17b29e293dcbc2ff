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
      // Full-width digits and marks, and fraction characters, alone or glued to a number.
      {"３／４と１，０００人。", "四分の三と千人。"},
      {"１２時、１２：３０に。", "十二時、十二時三十分に。"},
      {"３．１４、－５、１０ｋｍ。", "三点一四、マイナス五、十キロメートル。"},
      {"２０２４－０１－０５、０９０－１２３４－５６７８",
       "二千二十四年一月五日、〇九〇の一二三四の五六七八"},
      {"½と２½と⅗", "二分の一と二と二分の一と五分の三"},
  });
}

TEST(JapaneseGrammarTest, RangesReadTheWaveDashAsKara) {
  expectJapanese({
      {"3〜5人。", "三から五人。"},
      {"10:00〜12:00に会議。", "十時から十二時に会議。"},
      {"100～200円、", "百から二百円、"},
      {"1~3km", "一から三キロメートル"},
      // Whatever stands before it, a wave dash before a date, an era year or a number.
      {"4月1日〜4月7日。", "四月一日から四月七日。"},
      {"14世紀〜15世紀、", "十四世紀から十五世紀、"},
      {"3日〜9日", "三日から九日"},
      {"平成15年〜平成20年", "平成十五年から平成二十年"},
      {"1990年代〜2000年代", "千九百九十年代から二千年代"},
      {"よろしく〜", "よろしく〜"},
  });
}

TEST(JapaneseGrammarTest, RootSignsReadTheDenominatorFirst) {
  expectJapanese({
      {"√5と-√2。", "ルート五とマイナスルート二。"},
      {"1と√2/3、", "一と三分のルート二、"},
      {"2√3", "二ルート三"},
      {"-√2/3", "マイナス三分のルート二"},
  });
}

TEST(JapaneseGrammarTest, WeekdayGroupsInParentheses) {
  expectJapanese({
      {"5日(土〜日)に。", "五日どようびからにちようびに。"},
      {"9日(火・祝)、", "九日かようびしゅくじつ、"},
      {"（土・日・祝）", "どようびにちようびしゅくじつ"},
  });
}

TEST(JapaneseGrammarTest, EraLettersAndMixedNumbers) {
  expectJapanese({
      {"H.15に。", "平成十五年に。"},
      {"S.50、H.15.3.1", "昭和五十年、平成十五年三月一日"},
      {"R.5年〜R.6年", "令和五年から令和六年"},
      {"2 3/4と1と2/3", "二と四分の三と一と三分の二"},
      // Denominators past a hundred, and a fraction before a unit.
      {"3/1000と100/250です。", "千分の三と二百五十分の百です。"},
      {"3/4kgと1/2 km、", "四分の三キログラムと二分の一キロメートル、"},
      {"-3/250以上", "マイナス二百五十分の三以上"},
      {"1/1と5/1、約1/3", "一分の一と一分の五、約三分の一"},
      {"2/3ずつ、1/3000の縮尺", "三分の二ずつ、三千分の一の縮尺"},
      // A decimal over or under the bar keeps its point.
      {"0.5/2と2/0.5、1.5/3kg", "二分の零点五と零点五分の二、三分の一点五キログラム"},
      // The fraction slash as the slash.
      {"1⁄2です、3⁄1000と2 1⁄2", "二分の一です、千分の三と二と二分の一"},
      // The minus sign as the hyphen.
      {"−5と−1/2、−3.5", "マイナス五とマイナス二分の一、マイナス三点五"},
  });
}

TEST(JapaneseGrammarTest, DatesWithWeekdayMarksAndTimes) {
  expectJapanese({
      {"12月25日(月)に。", "十二月二十五日げつようびに。"},
      {"2024年1月6日（土）、", "二千二十四年一月六日どようび、"},
      {"2024/01/07㈰", "二千二十四年一月七日にちようび"},
      // A month and day with a slash are a date before their weekday; alone, a fraction.
      {"12/25(水)と12/25", "十二月二十五日すいようびと二十五分の十二"},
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
