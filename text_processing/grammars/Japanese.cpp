// Japanese: numbers in groups of ten thousand (万, 億) without 一 before 十, 百 and 千 (but
// 一千万), years read as numbers, 第 and 番目 ordinals.
#include "text_processing/grammars/ExtraTokens.hpp"
#include "text_processing/grammars/JapaneseTokens.hpp"
#include "text_processing/grammars/Languages.hpp"

namespace grammars {

namespace {

// Indexed by digit value. belowTenThousand skips zeros, so 〇 is heard only where digits are read
// one by one, as in telephone numbers; the number zero is 零, from kCardinal.
const std::vector<std::string> kDigits{"〇", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
// Indexed by the power of ten inside a group of four digits; the units have no word.
const std::vector<std::string> kPlaces{"", "十", "百", "千"};
// Indexed by group, counted from the units. The three entries match the three groups of four in
// the number systems below, so a further group there needs a further word here.
const std::vector<std::string> kScales{"", "万", "億"};

// One group of four digits; `scaled`: a scale word follows, so a lone thousand keeps its 一.
std::string belowTenThousand(int n, bool scaled) {
  std::string words;
  int power = 1000;
  for (int place = 3; place >= 0; --place, power /= 10) {
    const int digit = n / power % 10;
    // A zero has neither digit nor place word: 1005 is "千五". A group of zero therefore gives an
    // empty string.
    if (digit == 0) continue;
    // 一 is kept in the units and before a 千 that a scale word follows. So 1111 is "千百十一" on its
    // own, but "一千百十一" in front of 万.
    const bool dropOne = digit == 1 && place > 0 && !(place == 3 && scaled);
    words += (dropOne ? "" : kDigits[digit]) + kPlaces[place];
  }
  return words;
}

// The groups follow each other without spaces: 15000 is "一万" and then "五千".
std::string group(const GroupPlace& place) {
  return belowTenThousand(place.value, place.scale > 0) + kScales[place.scale];
}

const NumberSystem kCardinal{{4, 4, 4}, group, "零"};
// 第 goes before the first group only, so 25000 is "第二万五千".
const NumberSystem kOrdinal{
    {4, 4, 4}, [](const GroupPlace& p) { return (p.leading() ? "第" : "") + group(p); }, ""};
// The counterpart of kOrdinal, with the mark after the last group: 25000 is "二万五千番目".
const NumberSystem kCounted{
    {4, 4, 4}, [](const GroupPlace& p) { return group(p) + (p.last() ? "番目" : ""); }, ""};

// n must not be negative, because the cast would wrap it. The int parameter lets build() use this
// function directly as the reader of days, years and hours.
std::string cardinal(int n) { return spell(kCardinal, static_cast<unsigned long long>(n)); }

// Weekday marks written as one character, spoken in kana.
const Pairs kWeekdays{{"月", "げつようび"}, {"火", "かようび"}, {"水", "すいようび"}, {"木", "もくようび"},
                      {"金", "きんようび"}, {"土", "どようび"}, {"日", "にちようび"}, {"祝", "しゅくじつ"}};

const std::vector<std::string> kEras{"令和", "平成", "昭和", "大正", "明治"};

// Weekday marks after a date, and company forms, read as they are spoken.
Pairs marks() {
  Pairs pairs;
  // Each weekday is entered with ASCII and with full-width brackets. The bare character is not
  // mapped, since 月 and 日 also close the month and the day in dateLayouts.
  for (const auto& [day, spoken] : kWeekdays) {
    pairs.emplace_back("(" + day + ")", spoken);
    pairs.emplace_back("（" + day + "）", spoken);
  }
  for (const auto& [written, spoken] : Pairs{{"㈪", "げつようび"},
                                             {"㈫", "かようび"},
                                             {"㈬", "すいようび"},
                                             {"㈭", "もくようび"},
                                             {"㈮", "きんようび"},
                                             {"㈯", "どようび"},
                                             {"㈰", "にちようび"},
                                             {"(株)", "かぶしきがいしゃ"},
                                             {"（株）", "かぶしきがいしゃ"},
                                             {"㈱", "かぶしきがいしゃ"},
                                             {"(有)", "ゆうげんがいしゃ"},
                                             {"（有）", "ゆうげんがいしゃ"},
                                             {"㈲", "ゆうげんがいしゃ"}}) {
    pairs.emplace_back(written, spoken);
  }
  return pairs;
}

std::vector<ExtraTokens> extras(Readings& readings) {
  const Language& language = readings.language();
  // 03-1234-5678, 090-1234-5678: digits one by one, "の" for each hyphen.
  const Fst group = digitNames(language.digits, "", 2, 4);
  // The first part must start with 0 and have two to four digits, and exactly two hyphenated parts
  // follow, so a date such as 2023-04-05 does not match. 03-1234-5678 becomes "〇三の一二三四の五六七八". The
  // local `group` hides the speller of that name here.
  const Fst telephone = concat({compose(concat({accept("0"), repeat(digit(), 1, 3)}), group),
                                repeat(concat({cross("-", "の"), group}), 2, 2)});
  // kWeekdays reaches three of these entries: the marks, the weekday groups and the slash dates. A
  // change to the table affects all of them.
  return {
      {nameToken(telephone), 0.8f},
      {rangeTokens(readings, {"〜", "～", "~"}, "から"), 0.9f},
      {cardinalToken(romanCharacterDigits()), 0.95f},
      {serialTokens(readings), 1.5f},
      {wordTokens(marks()), 0.5f},
      {ja::weekdayGroups(kWeekdays), 0.5f},
      {ja::slashDatesBeforeAWeekday(language, kWeekdays), 0.5f},
      {ja::rangesBeforeANumber(readings, kEras), 0.9f},
      {ja::roots(readings), 0.8f},
      {ja::eraLetters(language), 0.7f},
      {mixedNumberTokens(readings, "と"), 0.9f},
      {ja::fractions(readings), 0.9f},
  };
}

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
  // "１２時", "３／４", "１０ｋｍ".
  l.nativeDigits = fullWidthForms();
  // The language keeps pointers to these number systems, so they must live as long as it does; as
  // namespace constants they do.
  l.ordinals = {{"第", "", &kOrdinal, 12}, {"", "番目", &kCounted, 12}};

  l.denominator = [](int d, bool) { return cardinal(d); };
  // The denominator is spoken first: 3/4 is "四分の三".
  l.fractionOrder = {{"denominator", "", "分の"}, {"numerator", "", ""}};

  // Months are added in order from January, so month m is at position m - 1. They are bare
  // numbers, as dateOrder supplies the 月.
  for (int m = 1; m <= 12; ++m) l.months.push_back(cardinal(m));
  using P = DatePart;
  // Each layout lists its parts, the text between them (one fewer than the parts) and the text
  // that closes it. With slashes or hyphens only a full year, month and day is a date here.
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
  // 分 is added here and not in timeOrder, so that a full hour has no minutes at all: 3:00 is "三時",
  // without a stray 分.
  l.minute = [](int m) { return m == 0 ? std::string() : cardinal(m) + "分"; };
  l.timeOrder = {{"hours", "", "時"}, {"minutes", "", ""}};

  // The major and minor names are each given twice because Japanese nouns have the same form for
  // one and for many; the units below repeat theirs likewise. The yen sign is listed in its
  // half-width and full-width characters.
  l.currencies = {{"¥", true, "円", "円", "銭", "銭"},
                  {"￥", true, "円", "円", "銭", "銭"},
                  {"円", false, "円", "円", "銭", "銭"},
                  {"JPY", false, "円", "円", "銭", "銭"},
                  {"$", true, "ドル", "ドル", "セント", "セント"},
                  {"USD", false, "ドル", "ドル", "セント", "セント"},
                  {"€", true, "ユーロ", "ユーロ", "セント", "セント"},
                  {"EUR", false, "ユーロ", "ユーロ", "セント", "セント"}};
  l.units = {{"km", "キロメートル", "キロメートル"},
             {"kg", "キログラム", "キログラム"},
             {"g", "グラム", "グラム"},
             {"m", "メートル", "メートル"},
             {"cm", "センチメートル", "センチメートル"},
             {"mm", "ミリメートル", "ミリメートル"},
             {"l", "リットル", "リットル"},
             {"L", "リットル", "リットル"},
             {"ml", "ミリリットル", "ミリリットル"},
             {"%", "パーセント", "パーセント"},
             {"％", "パーセント", "パーセント"},
             {"℃", "度", "度"},
             {"°C", "度", "度"},
             {"h", "時間", "時間"},
             {"min", "分", "分"},
             {"t", "トン", "トン"},
             {"m²", "平方メートル", "平方メートル"},
             {"km/h", "キロメートル毎時", "キロメートル毎時"}};
  l.symbols = {{"@", "アット"},     {".", "ドット"}, {"-", "ハイフン"}, {"_", "アンダースコア"},
               {"/", "スラッシュ"}, {":", "コロン"}, {"+", "プラス"},   {"ext", "内線"}};
  l.at = "アット";
  // Telephone numbers are read by the hyphenated pattern in extras() instead.
  l.telephone = false;
  l.extras = extras;
  return l;
}

}  // namespace

// The language is built on the first call and shared by all later ones. build() copies the tables
// above, so the first call must come after this file's constants are initialised, not from the
// initialiser of a global elsewhere.
const Language& japanese() {
  static const Language language = build();
  return language;
}

}  // namespace grammars
