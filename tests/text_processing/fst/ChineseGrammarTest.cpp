// The Chinese grammars, class by class, each with punctuation beside the class.
#include "tests/text_processing/fst/GrammarCases.hpp"

namespace text_processing::testing {
namespace {

void expectChinese(const std::vector<GrammarCase>& cases) { expectReadings("zh", cases); }

TEST(ChineseGrammarTest, NumbersOrdinalsDecimalsAndFractions) {
  expectChinese({
      {"共有1,000,000人。", "共有一百万人。"},
      {"第3名，", "第三名，"},
      {"圆周率是3.14，3/4。", "圆周率是三点一四，四分之三。"},
      {"加½杯水，⅗。", "加二分之一杯水，五分之三。"},
      // Full-width digits, letters and marks read as the ASCII ones.
      {"共有１２３人，３／４，１２：３０，５ｋｇ。", "共有一百二十三人，四分之三，十二点三十分，五千克。"},
      // Mixed numbers take 又, a fraction character glued to the whole part too.
      {"共3 3/4公斤，2½杯。", "共三又四分之三公斤，二又二分之一杯。"},
  });
}

TEST(ChineseGrammarTest, TelephoneNumbersReadOneAsYao) {
  expectChinese({
      {"请拨打13812345678。", "请拨打幺三八幺二三四五六七八。"},
      {"或138-1234-5678，", "或幺三八幺二三四五六七八，"},
      {"电话010-12345678。", "电话零幺零幺二三四五六七八。"},
      {"热线400-123-4567！", "热线四零零幺二三四五六七！"},
      {"+86 13812345678", "加八六幺三八幺二三四五六七八"},
  });
}

TEST(ChineseGrammarTest, MoneyWithSymbolsAndCodes) {
  expectChinese({
      {"价格是¥100.50。", "价格是一百元五十分。"},
      {"共100 RMB，50 USD。", "共一百元，五十美元。"},
      {"共80元、", "共八十元、"},
      {"只要$0.99或¥0.50。", "只要九十九美分或五十分。"},
      // The sign and the word of one currency are read once.
      {"共¥5元，$5.20美元。", "共五元，五美元二十美分。"},
      // A sign before and another currency's word after: the word names it, the sign is not read.
      {"付¥5日元，$5港元和¥100人民币。", "付五日元，五港元和一百人民币。"},
      {"约$5.5加元、¥5万日元", "约五点五加元、五万日元"},
      {"收费5元/次，20元/公斤，$5/小时。", "收费五元每次，二十元每公斤，五美元每小时。"},
      {"¥3.5/斤，3.5元/斤。", "三点五元每斤，三点五元每斤。"},
      // Codes before the amount, and the dollar written with its country.
      {"共USD 5.20，RMB100，US$5和GBP3.50。", "共五美元二十美分，一百元，五美元和三英镑五十便士。"},
      // Two currency words; decimals other than cents are a number before the currency.
      {"找你5元3角，共100美元和50欧元。", "找你五元三角，共一百美元和五十欧元。"},
      {"花了5英镑20便士", "花了五英镑二十便士"},
      {"¥5.3和5.3元、2.5 RMB", "五点三元和五点三元、二点五元"},
      {"5.30元和$5.305", "五元三十分和五点三零五美元"},
  });
}

TEST(ChineseGrammarTest, MeasuresCountTwoAsLiang) {
  expectChinese({
      {"重2kg，走了12km。", "重两千克，走了十二公里。"},
      {"用了2h，增长50%。", "用了两小时，增长百分之五十。"},
      {"气温25℃。", "气温二十五摄氏度。"},
  });
}

TEST(ChineseGrammarTest, DatesTimesAndRanges) {
  expectChinese({
      {"2024年12月25日，", "二零二四年十二月二十五日，"},
      {"现在是10:05。", "现在是十点零五分。"},
      {"3-5个人，", "三到五个人，"},
      {"10:00~12:00开会。", "十点整到十二点整开会。"},
  });
}

TEST(ChineseGrammarTest, RomanNumeralsSerialCodesAndAddresses) {
  expectChinese({
      {"第Ⅲ章，", "第三章，"},
      {"A320客机。", "A三百二十客机。"},
      {"邮箱info@example.cn。", "邮箱info艾特example点cn。"},
  });
}

TEST(ChineseGrammarTest, EraSuffixesAndEraYearsReadDigitByDigit) {
  expectChinese({
      {"建于1066ad。", "建于公元一零六六年。"},
      {"约753bc，", "约公元前七五三年，"},
      {"1492a.d.", "公元一四九二年"},
      {"44年3月BC", "公元前四四年三月"},
      {"公元2100年，公元前2600年。", "公元二一零零年，公元前二六零零年。"},
      {"到2150年", "到二一五零年"},
      {"公元前221年", "公元前二二一年"},
      {"公元1644年", "公元一六四四年"},
  });
}

TEST(ChineseGrammarTest, NumericDatesWithTwoDigitYearsDotsAndMiddleDots) {
  expectChinese({
      {"2008·8·8开幕。", "二零零八年八月八日开幕。"},
      {"09/3/5，", "零九年三月五日，"},
      {"2008.8.8和09.3.5", "二零零八年八月八日和零九年三月五日"},
      {"09月开学", "九月开学"},
      {"3个月", "三个月"},
  });
}

TEST(ChineseGrammarTest, TimesWithSeconds) {
  expectChinese({
      {"07:15:30出发。", "七点十五分三十秒出发。"},
      {"下午02:45:09，", "下午两点四十五分九秒，"},
      {"23:59:59", "二十三点五十九分五十九秒"},
      {"现在是10:05。", "现在是十点零五分。"},
  });
}

TEST(ChineseGrammarTest, WonAndAmountsWithWanOrYi) {
  expectChinese({
      {"花了₩5000。", "花了五千韩元。"},
      {"融资$2.3万，", "融资二点三万美元，"},
      {"共¥5亿和100 KRW", "共五亿元和一百韩元"},
  });
}

TEST(ChineseGrammarTest, MillisecondsAndAMinusBeforeAPercentage) {
  expectChinese({
      {"延迟25ms，", "延迟二十五毫秒，"},
      {"下降-百分之5。", "下降负百分之五。"},
      {"下降-3.5%，增长50%", "下降负百分之三点五，增长百分之五十"},
  });
}

}  // namespace
}  // namespace text_processing::testing
