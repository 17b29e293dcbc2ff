// Japanese: numbers in groups of ten thousand (万, 億) without 一 before 十, 百 and 千 (but
// 一千万), years read as numbers, 第 and 番目 ordinals.
#include "text_processing/grammars/Languages.hpp"

namespace grammars {

namespace {

const std::vector<std::string> kDigits{"〇", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
const std::vector<std::string> kPlaces{"", "十", "百", "千"};
const std::vector<std::string> kScales{"", "万", "億"};

// One group of four digits; `scaled`: a scale word follows, so a lone thousand keeps its 一.
std::string belowTenThousand(int n, bool scaled) {
  std::string words;
  int power = 1000;
  for (int place = 3; place >= 0; --place, power /= 10) {
    const int digit = n / power % 10;
    if (digit == 0) continue;
    const bool dropOne = digit == 1 && place > 0 && !(place == 3 && scaled);
    words += (dropOne ? "" : kDigits[digit]) + kPlaces[place];
  }
  return words;
}

std::string group(const GroupPlace& place) {
  return belowTenThousand(place.value, place.scale > 0) + kScales[place.scale];
}

const NumberSystem kCardinal{{4, 4, 4}, group, "零"};
const NumberSystem kOrdinal{
    {4, 4, 4}, [](const GroupPlace& p) { return (p.leading() ? "第" : "") + group(p); }, ""};
const NumberSystem kCounted{
    {4, 4, 4}, [](const GroupPlace& p) { return group(p) + (p.last() ? "番目" : ""); }, ""};

std::string cardinal(int n) { return spell(kCardinal, static_cast<unsigned long long>(n)); }

Language build() {
  Language l;
  l.code = "ja";
  l.space = "";
  l.spacedTokens = false;
  l.cardinal = kCardinal;
  l.minus = "マイナス";
  l.decimalSeparator = ".";
  l.groupSeparator = ",";
  l.point = "点";
  l.digits = kDigits;
  l.ordinals = {{"第", "", &kOrdinal, 12}, {"", "番目", &kCounted, 12}};

  l.denominator = [](int d, bool) { return cardinal(d); };
  l.fractionOrder = {{"denominator", "", "分の"}, {"numerator", "", ""}};

  for (int m = 1; m <= 12; ++m) l.months.push_back(cardinal(m));
  using P = DatePart;
  l.dateLayouts = {{{P::year, P::monthNumber, P::day}, {"年", "月"}, "日"},
                   {{P::year, P::monthNumber}, {"年"}, "月"},
                   {{P::monthNumber, P::day}, {"月"}, "日"},
                   {{P::year}, {}, "年"},
                   {{P::year, P::monthNumber, P::day}, {"/", "/"}, ""},
                   {{P::year, P::monthNumber, P::day}, {"-", "-"}, ""}};
  l.day = cardinal;
  l.year = cardinal;
  l.dateOrder = {{"year", "", "年", true}, {"month", "", "月", true}, {"day", "", "日", true}};

  l.hour = cardinal;
  l.minute = [](int m) { return m == 0 ? std::string() : cardinal(m) + "分"; };
  l.timeOrder = {{"hours", "", "時"}, {"minutes", "", ""}};

  l.money = l.measure = l.telephone = l.electronic = false;
  return l;
}

}  // namespace

const Language& japanese() {
  static const Language language = build();
  return language;
}

}  // namespace grammars
