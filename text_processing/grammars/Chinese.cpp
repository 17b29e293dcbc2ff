// Chinese (Mandarin, simplified characters): numbers in groups of ten thousand (万, 亿) with
// one 零 for each run of zeros, 两 for two o'clock, years read digit by digit.
#include "text_processing/grammars/Languages.hpp"

namespace grammars {

namespace {

const std::vector<std::string> kDigits{"零", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
const std::vector<std::string> kPlaces{"", "十", "百", "千"};
const std::vector<std::string> kScales{"", "万", "亿"};

// One group of four digits. `shortTen`: a leading 10 to 19 reads 十, 十一 (not 一十一).
std::string belowTenThousand(int n, bool shortTen) {
  std::string words;
  bool started = false;
  bool zero = false;
  for (int place = 3; place >= 0; --place) {
    int power = 1;
    for (int i = 0; i < place; ++i) power *= 10;
    const int digit = n / power % 10;
    if (digit == 0) {
      zero = started;
      continue;
    }
    if (zero) words += "零";
    zero = false;
    if (!(place == 1 && digit == 1 && !started && shortTen)) words += kDigits[digit];
    words += kPlaces[place];
    started = true;
  }
  return words;
}

std::string group(const GroupPlace& place) {
  const bool leading = place.leading();
  // A zero stands where a group starts with zeros or the group above it is empty.
  const bool zeroFirst = !leading && (place.value < 1000 || !place.nonzeroAt(place.scale + 1));
  return (zeroFirst ? "零" : "") + belowTenThousand(place.value, leading && place.value < 20) +
         kScales[place.scale];
}

const NumberSystem kCardinal{{4, 4, 4}, group, "零"};
const NumberSystem kOrdinal{
    {4, 4, 4}, [](const GroupPlace& p) { return (p.leading() ? "第" : "") + group(p); }, "第零"};

std::string cardinal(int n) { return spell(kCardinal, static_cast<unsigned long long>(n)); }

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
  l.ordinals = {{"第", "", &kOrdinal, 12}};

  l.denominator = [](int d, bool) { return cardinal(d); };
  l.fractionOrder = {{"denominator", "", "分之"}, {"numerator", "", ""}};

  for (int m = 1; m <= 12; ++m) l.months.push_back(cardinal(m));
  using P = DatePart;
  l.dateLayouts = {{{P::year, P::monthNumber, P::day}, {"年", "月"}, "日"},
                   {{P::year, P::monthNumber, P::day}, {"年", "月"}, "号"},
                   {{P::year, P::monthNumber}, {"年"}, "月"},
                   {{P::monthNumber, P::day}, {"月"}, "日"},
                   {{P::monthNumber, P::day}, {"月"}, "号"},
                   {{P::year}, {}, "年"},
                   {{P::year, P::monthNumber, P::day}, {"-", "-"}, ""},
                   {{P::year, P::monthNumber, P::day}, {"/", "/"}, ""}};
  l.day = cardinal;
  l.year = [](int y) {
    std::string words;
    for (char c : std::to_string(y)) words += kDigits[static_cast<std::size_t>(c - '0')];
    return words;
  };
  l.dateOrder = {{"year", "", "年", true}, {"month", "", "月", true}, {"day", "", "日", true}};

  l.hour = [](int h) { return h == 2 ? std::string("两") : cardinal(h); };
  l.minute = [](int m) { return (m < 10 ? "零" : "") + cardinal(m) + "分"; };
  l.fullHour = "整";
  l.timeOrder = {{"hours", "", "点"}, {"minutes", "", ""}};

  l.currencies = {{"¥", true, "元", "元", "分", "分"},
                  {"元", false, "元", "元", "分", "分"},
                  {"$", true, "美元", "美元", "美分", "美分"},
                  {"€", true, "欧元", "欧元", "欧分", "欧分"}};
  l.units = {{"kg", "千克", "千克"},    {"g", "克", "克"},      {"km", "公里", "公里"},
             {"m", "米", "米"},         {"cm", "厘米", "厘米"}, {"mm", "毫米", "毫米"},
             {"l", "升", "升"},         {"ml", "毫升", "毫升"}, {"%", "百分之", "百分之", nullptr, true},
             {"°C", "摄氏度", "摄氏度"}};
  l.telephone = l.electronic = false;
  return l;
}

}  // namespace

const Language& chinese() {
  static const Language language = build();
  return language;
}

}  // namespace grammars
