// Chinese (Mandarin, simplified characters): numbers in groups of ten thousand (万, 亿) with
// one 零 for each run of zeros, 两 for two o'clock, years read digit by digit.
#include <algorithm>

#include "text_processing/grammars/ChineseTokens.hpp"
#include "text_processing/grammars/Classes.hpp"
#include "text_processing/grammars/ExtraTokens.hpp"
#include "text_processing/grammars/Languages.hpp"

namespace grammars {

namespace {

// The index is the digit's value; year and telephone readings depend on that order.
const std::vector<std::string> kDigits{"零", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
const std::vector<std::string> kPlaces{"", "十", "百", "千"};
// Indexed by a group's scale, which counts groups of four digits from the right.
const std::vector<std::string> kScales{"", "万", "亿"};

// One group of four digits. `shortTen`: a leading 10 to 19 reads 十, 十一 (not 一十一).
std::string belowTenThousand(int n, bool shortTen) {
  std::string words;
  bool started = false;
  bool zero = false;
  // Walks from thousands to ones. A zero is only remembered, and spoken when a later nonzero digit
  // follows: 1005 gives 一千零五, 1200 gives 一千二百. An input of 0 yields an empty string.
  for (int place = 3; place >= 0; --place) {
    int power = 1;
    for (int i = 0; i < place; ++i) power *= 10;
    const int digit = n / power % 10;
    if (digit == 0) {
      // Zeros before the first nonzero digit are not noted here; group() adds the 零 they may need.
      zero = started;
      continue;
    }
    if (zero) words += "零";
    zero = false;
    // The 一 is dropped only when the ten opens the group: 15 is 十五, but 115 is 一百一十五.
    if (!(place == 1 && digit == 1 && !started && shortTen)) words += kDigits[digit];
    words += kPlaces[place];
    started = true;
  }
  return words;
}

// Spells one four-digit group with its scale word. In 100012 the leading group 10 gives 十万 and the
// lower group 12 gives 零一十二, as the short ten is allowed only at the very start.
std::string group(const GroupPlace& place) {
  const bool leading = place.leading();
  // A zero stands where a group starts with zeros or the group above it is empty.
  const bool zeroFirst = !leading && (place.value < 1000 || !place.nonzeroAt(place.scale + 1));
  // 100002000 has an empty 万 group, so its last group 2000 takes a 零 although it has no leading
  // zero: 一亿零二千.
  return (zeroFirst ? "零" : "") + belowTenThousand(place.value, leading && place.value < 20) +
         kScales[place.scale];
}

const NumberSystem kCardinal{{4, 4, 4}, group, "零"};
// Before a measure word two is "两": "两小时", "两公里".
const NumberSystem kCounted{
    {4, 4, 4},
    [](const GroupPlace& p) { return p.top == 0 && p.value == 2 ? std::string("两") : group(p); },
    "零"};
// Only the leading group gets 第, so 20005 is 第二万零五 with a single prefix.
const NumberSystem kOrdinal{
    {4, 4, 4}, [](const GroupPlace& p) { return (p.leading() ? "第" : "") + group(p); }, "第零"};

// Needs n to be zero or more, since the cast would turn a negative value into a huge one.
std::string cardinal(int n) { return spell(kCardinal, static_cast<unsigned long long>(n)); }

// Telephone numbers read digit by digit, one as "幺" so it is not heard as seven: mobiles
// ("13812345678", "138-1234-5678"), area codes ("010-12345678") and service numbers
// ("400-123-4567"), with or without +86.
std::vector<ExtraTokens> extras(Readings& readings) {
  // Words that name a currency after its amount.
  std::vector<std::string> currencyWords{"日元", "人民币", "澳元", "加元", "新元", "新台币", "台币",
                                         "美金", "卢布",   "法郎", "瑞郎", "泰铢", "卢比"};
  // Several currency rows share a major name, 元 above all, so each name is added only if the list
  // lacks it.
  for (const auto& currency : readings.language().currencies) {
    if (std::find(currencyWords.begin(), currencyWords.end(), currency.major) == currencyWords.end())
      currencyWords.push_back(currency.major);
  }
  // A copy, so that 幺 stays out of years and other readings made from kDigits.
  std::vector<std::string> phoneDigits = kDigits;
  phoneDigits[1] = "幺";
  const auto run = [&](int min, int max) { return digitNames(phoneDigits, "", min, max); };
  const Fst gap = unionOf({drop("-"), drop(" ")});
  // The composition limits the first three digits, 1 then 3 to 9 then any digit, before they are
  // named: 138 gives 幺三八. The other eight come unbroken or as two groups of four, each after a
  // gap.
  const Fst mobile = concat({compose(concat({accept("1"), anyByteOf("3456789"), digit()}), run(3, 3)),
                             unionOf({run(8, 8), concat({gap, run(4, 4), gap, run(4, 4)})})});
  // The hyphen is required here, so a bare run of digits starting with 0 does not match as an area
  // code and number.
  const Fst area =
      concat({compose(concat({accept("0"), repeat(digit(), 2, 3)}), run(3, 4)), drop("-"), run(7, 8)});
  // Starts with 4 or 8 and needs both hyphens, in groups of three, three and four digits.
  const Fst service =
      concat({compose(anyByteOf("48"), run(1, 1)), run(2, 2), drop("-"), run(3, 3), drop("-"), run(4, 4)});
  const Fst country = concat({cross("+86", "加八六"), optional(gap)});
  std::vector<ExtraTokens> tokens{
      {nameToken(concat({optional(country), unionOf({mobile, area, service})})), 0.75f},
      {rangeTokens(readings, {"-", "~", "～", "〜", "—", "至"}, "到"), 0.9f},
      {cardinalToken(romanCharacterDigits()), 0.95f},
      {serialTokens(readings), 1.5f},
      {wordTokens({{"vs", "对"}, {"VS", "对"}, {"vs.", "对"}}), 0.9f},
      {zh::eraYears(readings.language()), 0.6f},
      {zh::twoDigitYearDates(readings.language()), 0.7f},
      {zh::timesWithSeconds(readings.language()), 0.8f},
      {zh::scaledAmounts(readings), 0.8f},
      {mixedNumberTokens(readings, "又"), 0.9f},
      // A price per what follows the slash: "5元/次" is 五元每次, "¥3.5/斤" 三点五元每斤.
      {concat({unionOf({tokenOf(moneyClass(readings).classify), zh::scaledAmounts(readings)}),
               nameToken(cross("/", "每"))}),
       0.8f},
      // A written minus before a percentage: "-百分之5" is 负百分之五.
      {wordTokens({{"-百分之", "负百分之"}, {"－百分之", "负百分之"}}), 0.9f},
  };
  // The currency words gathered at the top are used only for these tokens.
  for (auto& more : zh::signAndCurrencyWord(readings, currencyWords)) tokens.push_back(std::move(more));
  return tokens;
}

// Fills the language's tables and callbacks. The pointers to kOrdinal and kCounted stay valid
// because both live at namespace scope; a local number system would dangle after the return.
Language build() {
  Language l;
  l.code = "zh";
  l.space = "";
  l.spacedTokens = false;
  l.cardinal = kCardinal;
  l.minus = "负";
  l.decimalSeparator = ".";
  l.groupSeparator = ",";
  l.point = "点";
  l.digits = kDigits;
  // "１２３人", "１２：３０".
  l.nativeDigits = fullWidthForms();
  l.ordinals = {{"第", "", &kOrdinal, 12}};

  // The denominator is spoken first, followed by 分之: 3/4 is 四分之三. The flag is ignored, as the word
  // does not change.
  l.denominator = [](int d, bool) { return cardinal(d); };
  l.fractionOrder = {{"denominator", "", "分之"}, {"numerator", "", ""}};

  // Starts at 1, so January is at index 0. The names are bare numbers; 月 comes from dateOrder.
  for (int m = 1; m <= 12; ++m) l.months.push_back(cardinal(m));
  using P = DatePart;
  // Each layout lists its parts, the separators between them, one fewer than the parts, and the
  // text after the last part.
  l.dateLayouts = {{{P::year, P::monthNumber, P::day}, {"年", "月"}, "日"},
                   {{P::year, P::monthNumber, P::day}, {"年", "月"}, "号"},
                   {{P::year, P::monthNumber}, {"年"}, "月"},
                   {{P::monthNumber, P::day}, {"月"}, "日"},
                   {{P::monthNumber, P::day}, {"月"}, "号"},
                   {{P::year}, {}, "年"},
                   {{P::monthNumber}, {}, "月"},
                   {{P::year, P::monthNumber, P::day}, {"-", "-"}, ""},
                   {{P::year, P::monthNumber, P::day}, {"/", "/"}, ""},
                   {{P::year, P::monthNumber, P::day}, {".", "."}, ""},
                   {{P::year, P::monthNumber, P::day}, {"·", "·"}, ""}};
  // Every four-digit year is read digit by digit, 2150年 as 二一五零年.
  l.lastYear = 9999;
  l.day = cardinal;
  // Needs a year of zero or more: a minus sign would index outside kDigits.
  l.year = [](int y) {
    std::string words;
    for (char c : std::to_string(y)) words += kDigits[static_cast<std::size_t>(c - '0')];
    return words;
  };
  // Gives year, month, day order whatever separators were written: 2024-5-6 becomes 二零二四年五月六日.
  l.dateOrder = {{"year", "", "年", true}, {"month", "", "月", true}, {"day", "", "日", true}};

  // Only the hour 2 itself changes; 12 stays 十二 and 22 stays 二十二.
  l.hour = [](int h) { return h == 2 ? std::string("两") : cardinal(h); };
  // Adds 分 itself, which is why the minutes entry in timeOrder has no suffix: 2:05 is 两点零五分.
  l.minute = [](int m) { return (m < 10 ? "零" : "") + cardinal(m) + "分"; };
  l.fullHour = "整";
  l.timeOrder = {{"hours", "", "点"}, {"minutes", "", ""}};

  // The flag is true where the sign comes before the amount, so a code written on either side
  // needs two rows. Half-width ¥ and full-width ￥ are different characters and have a row each.
  l.currencies = {{"¥", true, "元", "元", "分", "分"},
                  {"元", false, "元", "元", "分", "分"},
                  {"$", true, "美元", "美元", "美分", "美分"},
                  {"€", true, "欧元", "欧元", "欧分", "欧分"},
                  {"￥", true, "元", "元", "分", "分"},
                  {"RMB", false, "元", "元", "分", "分"},
                  {"CNY", false, "元", "元", "分", "分"},
                  {"人民币", false, "元", "元", "分", "分"},
                  {"USD", false, "美元", "美元", "美分", "美分"},
                  {"HK$", true, "港元", "港元", "仙", "仙"},
                  {"£", true, "英镑", "英镑", "便士", "便士"},
                  {"₩", true, "韩元", "韩元", "钱", "钱"},
                  {"KRW", false, "韩元", "韩元", "钱", "钱"},
                  // Codes come before the amount too ("USD 5", "RMB100"), and "US$" is the dollar.
                  {"RMB", true, "元", "元", "分", "分"},
                  {"CNY", true, "元", "元", "分", "分"},
                  {"USD", true, "美元", "美元", "美分", "美分"},
                  {"US$", true, "美元", "美元", "美分", "美分"},
                  {"KRW", true, "韩元", "韩元", "钱", "钱"},
                  {"HKD", true, "港元", "港元", "仙", "仙"},
                  {"HKD", false, "港元", "港元", "仙", "仙"},
                  {"EUR", true, "欧元", "欧元", "欧分", "欧分"},
                  {"EUR", false, "欧元", "欧元", "欧分", "欧分"},
                  {"GBP", true, "英镑", "英镑", "便士", "便士"},
                  {"GBP", false, "英镑", "英镑", "便士", "便士"}};
  // Rows with kCounted read 2 km as 两公里. The percent rows pass nullptr only to reach the flag
  // after it, and their word goes before the number: 5% is 百分之五. The temperature rows and GB name
  // no number system.
  l.units = {{"kg", "千克", "千克", &kCounted},
             {"g", "克", "克", &kCounted},
             {"km", "公里", "公里", &kCounted},
             {"m", "米", "米", &kCounted},
             {"cm", "厘米", "厘米", &kCounted},
             {"mm", "毫米", "毫米", &kCounted},
             {"l", "升", "升", &kCounted},
             {"ml", "毫升", "毫升", &kCounted},
             {"%", "百分之", "百分之", nullptr, true},
             {"°C", "摄氏度", "摄氏度"},
             {"℃", "摄氏度", "摄氏度"},
             {"％", "百分之", "百分之", nullptr, true},
             {"h", "小时", "小时", &kCounted},
             {"min", "分钟", "分钟", &kCounted},
             {"s", "秒", "秒", &kCounted},
             {"ms", "毫秒", "毫秒", &kCounted},
             {"mg", "毫克", "毫克", &kCounted},
             {"t", "吨", "吨", &kCounted},
             {"km/h", "公里每小时", "公里每小时", &kCounted},
             {"m²", "平方米", "平方米", &kCounted},
             {"km²", "平方公里", "平方公里", &kCounted},
             {"GB", "GB", "GB"}};
  l.symbols = {{"@", "艾特"}, {".", "点"},   {"-", "杠"}, {"_", "下划线"},
               {"/", "斜杠"}, {":", "冒号"}, {"+", "加"}, {"ext", "转"}};
  l.at = "艾特";
  // Telephone numbers are matched by the name token in extras() instead, which reads one as 幺.
  l.telephone = false;
  l.extras = extras;
  return l;
}

}  // namespace

// Built on the first call and then shared, so the reference stays valid for the rest of the
// program. The build reads this file's namespace constants, so a first call from another file's
// static initializer could come before they are ready.
const Language& chinese() {
  static const Language language = build();
  return language;
}

}  // namespace grammars
