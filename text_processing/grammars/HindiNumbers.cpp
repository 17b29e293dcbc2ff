// Hindi number words: the hundred words to ninety-nine are each their own word; above a
// thousand the number runs in groups of two (हज़ार, लाख, करोड़, अरब, खरब, नील, पद्म, शंख).
#include <array>

#include "text_processing/grammars/HindiTokens.hpp"
#include "text_processing/src/core/OrdinalSuffix.hpp"

namespace grammars::hi {

// The position is the value, so an entry must not be moved or left out: slot 0 is शून्य and slot
// 47 is सैंतालीस. The same table supplies the hundreds digit and the rest in belowThousand, both
// halves of a year, and the names of single digits in digitByDigit.
const std::vector<std::string> kBelowHundred{
    "शून्य",   "एक",      "दो",     "तीन",    "चार",    "पाँच",    "छह",      "सात",    "आठ",      "नौ",
    "दस",    "ग्यारह",   "बारह",   "तेरह",    "चौदह",   "पंद्रह",   "सोलह",    "सत्रह",   "अठारह",   "उन्नीस",
    "बीस",   "इक्कीस",   "बाईस",   "तेईस",    "चौबीस",  "पच्चीस",  "छब्बीस",   "सत्ताईस", "अट्ठाईस",  "उनतीस",
    "तीस",   "इकतीस",   "बत्तीस",  "तैंतीस",   "चौंतीस",  "पैंतीस",   "छत्तीस",   "सैंतीस",   "अड़तीस",   "उनतालीस",
    "चालीस", "इकतालीस", "बयालीस", "तैंतालीस", "चवालीस", "पैंतालीस", "छियालीस", "सैंतालीस", "अड़तालीस", "उनचास",
    "पचास",  "इक्यावन",  "बावन",   "तिरेपन",  "चौवन",   "पचपन",   "छप्पन",    "सत्तावन", "अट्ठावन",  "उनसठ",
    "साठ",   "इकसठ",    "बासठ",   "तिरसठ",  "चौंसठ",   "पैंसठ",    "छियासठ",  "सड़सठ",   "अड़सठ",    "उनहत्तर",
    "सत्तर",  "इकहत्तर",  "बहत्तर",  "तिहत्तर", "चौहत्तर", "पचहत्तर", "छिहत्तर",  "सतहत्तर", "अठहत्तर",  "उन्यासी",
    "अस्सी",  "इक्यासी",  "बयासी",  "तिरासी", "चौरासी", "पचासी",  "छियासी",  "सत्तासी", "अट्ठासी",  "नवासी",
    "नब्बे",   "इक्यानबे",  "बानबे",   "तिरानबे", "चौरानबे", "पचानबे",  "छियानबे",  "सत्तानबे", "अट्ठानबे",  "निन्यानबे"};
// Entry i names group i of kGroups counted from the units, so the two lists must keep the same
// length. The units group has no scale word, hence the empty first entry.
const std::vector<std::string> kScales{"", "हज़ार", "लाख", "करोड़", "अरब", "खरब", "नील", "पद्म", "शंख"};
// Up to the शंख: 19 digits.
const std::vector<int> kGroups{3, 2, 2, 2, 2, 2, 2, 2, 2};

namespace {

// Spells one group: 405 splits into 4 and 5 and gives "चार सौ पाँच", 100 gives "एक सौ". Zero gives
// an empty string, since शून्य is spoken only when the whole number is zero.
std::string belowThousand(int n) {
  const int hundreds = n / 100;
  const int rest = n % 100;
  std::string words = hundreds ? kBelowHundred[hundreds] + " सौ" : "";
  if (rest) words += (hundreds ? " " : "") + kBelowHundred[rest];
  return words;
}

// A group that does not lead brings its own space, and its scale word follows its value. So 123456
// is built as "एक लाख", " तेईस हज़ार" and " चार सौ छप्पन".
std::string group(const GroupPlace& place) {
  return (place.leading() ? "" : " ") + belowThousand(place.value) +
         (place.scale ? " " + kScales[place.scale] : "");
}

// The ordinal agrees with its noun: वां (masculine), वीं (feminine), वें (oblique or plural),
// with their own words for 1, 2, 3, 4 and 6.
enum class Agreement { masculine, feminine, oblique };

std::string ordinalOf(const GroupPlace& place, Agreement agreement) {
  // The enum value picks both the row of irregular words and the suffix, so both tables must keep
  // the order masculine, feminine, oblique.
  const auto index = static_cast<std::size_t>(agreement);
  // Only a number that is itself 1, 2, 3, 4 or 6 takes an irregular word. In a larger number the
  // last group is regular, so 1001 ends in "एकवां". 5 is left out because its slot in the table is
  // empty; it goes on to the suffix and becomes "पाँचवां".
  if (place.top == 0 && place.value <= 6 && place.value != 5) {
    static const std::vector<std::vector<std::string>> irregular{
        {"", "पहला", "दूसरा", "तीसरा", "चौथा", "", "छठा"},
        {"", "पहली", "दूसरी", "तीसरी", "चौथी", "", "छठी"},
        {"", "पहले", "दूसरे", "तीसरे", "चौथे", "", "छठे"}};
    return irregular[index][static_cast<std::size_t>(place.value)];
  }
  static const std::vector<std::string> suffixes{"वां", "वीं", "वें"};
  // The suffix joins the last group without a space, after the scale word if there is one: 25 in
  // the feminine is "पच्चीसवीं". Earlier groups stay plain cardinals.
  return group(place) + (place.last() ? suffixes[index] : "");
}

}  // namespace

// The widths in kGroups add up to 19 digits (3 + 8 × 2), the same limit that anyCardinal sets on
// written numbers. Any number of 19 digits fits in an unsigned long long.
const NumberSystem kCardinal{kGroups, group, "शून्य", 19};
// Six groups make 13 digits, so the highest scale word an ordinal reaches is खरब. The lambda fixes
// the agreement, as a group speller receives only the place.
const NumberSystem kOrdinal{
    {3, 2, 2, 2, 2, 2}, [](const GroupPlace& p) { return ordinalOf(p, Agreement::masculine); }, ""};
const NumberSystem kOrdinalFeminine{
    {3, 2, 2, 2, 2, 2}, [](const GroupPlace& p) { return ordinalOf(p, Agreement::feminine); }, ""};
const NumberSystem kOrdinalOblique{
    {3, 2, 2, 2, 2, 2}, [](const GroupPlace& p) { return ordinalOf(p, Agreement::oblique); }, ""};

// n must not be negative: the cast would turn it into a huge unsigned number.
std::string cardinal(long long n) { return spell(kCardinal, static_cast<unsigned long long>(n)); }

// 1947 is read "उन्नीस सौ सैंतालीस", in hundreds.
std::string year(int y) {
  // Only 1100 to 1999 are read in hundreds. 1066 is "एक हज़ार छियासठ" and 2023 is "दो हज़ार तेईस",
  // like any other number.
  if (y < 1100 || y >= 2000) return cardinal(y);
  // The test on the last two digits keeps शून्य out of round centuries: 1900 is just "उन्नीस सौ".
  return kBelowHundred[static_cast<std::size_t>(y / 100)] + " सौ" +
         (y % 100 ? " " + kBelowHundred[static_cast<std::size_t>(y % 100)] : "");
}

const std::vector<std::string> kMonths{"जनवरी", "फ़रवरी", "मार्च",  "अप्रैल",  "मई",   "जून",
                                       "जुलाई",  "अगस्त",  "सितंबर", "अक्टूबर", "नवंबर", "दिसंबर"};

// Latin letters named in Hindi, for addresses spelled letter by letter.
const std::vector<std::string> kLetterNames{"ए",  "बी", "सी", "डी", "ई",    "एफ़",  "जी",  "एच", "आई",
                                            "जे",  "के",  "एल", "एम", "एन",   "ओ",   "पी",  "क्यू", "आर",
                                            "एस", "टी", "यू",  "वी", "डब्ल्यू", "एक्स", "वाई", "ज़ेड"};

// ---- Pieces the extra tokens share -----------------------------------------------------------

Fst nonZeroDigit() { return anyByteOf("123456789"); }
// The first digit is counted apart from the repeat, hence the minus one on both bounds, and min
// must be at least 1. wholeDigits(1, 3) takes 7 and 999 but neither 0 nor 007.
Fst wholeDigits(int min, int max) { return concat({nonZeroDigit(), repeat(digit(), min - 1, max - 1)}); }
Fst space() { return drop(" "); }

// `min` to `max` digits named one by one.
Fst digitByDigit(int min, int max) { return digitNames(kBelowHundred, " ", min, max); }

// The word is inserted without consuming any input, so it can stand where nothing is written, like
// the और in "2½".
Fst nameOf(const std::string& word) { return nameToken(insert(word)); }

// A number any size the cardinal reads, as a cardinal token.
Fst anyCardinal() { return cardinalToken(unionOf({wholeDigits(1, 19), accept("0")})); }

// ---- Ordinals ---------------------------------------------------------------------------------

namespace {

// "1st", "16th", "4th फ्लोर": the English ordinal, written in Devanagari.
std::string englishNumber(int n);

// Numbers up to 19 have their own words, so the first two slots of the tens table are never
// reached. 42 is "फ़ोर्टी टू", 40 has no second word, and 0 is empty.
std::string englishBelowHundred(int n) {
  static const std::vector<std::string> ones{
      "",   "वन",   "टू",    "थ्री",   "फ़ोर",    "फ़ाइव",   "सिक्स",    "सेवन",    "एट",   "नाइन",
      "टेन", "इलेवन", "ट्वेल्व", "थर्टीन", "फ़ोर्टीन", "फ़िफ़्टीन", "सिक्सटीन", "सेवनटीन", "एटीन", "नाइनटीन"};
  static const std::vector<std::string> tens{"",      "",       "ट्वेंटी", "थर्टी", "फ़ोर्टी",
                                             "फ़िफ़्टी", "सिक्सटी", "सेवेंटी", "एटी",  "नाइंटी"};
  if (n < 20) return ones[static_cast<std::size_t>(n)];
  return tens[static_cast<std::size_t>(n / 10)] +
         (n % 10 ? " " + ones[static_cast<std::size_t>(n % 10)] : "");
}

// Each part adds a space only when something precedes it, and parts that are zero are skipped.
// englishOrdinal passes it round hundreds, such as 300 for "थ्री हंड्रेड".
std::string englishNumber(int n) {
  std::string words;
  if (n >= 1000) words = englishBelowHundred(n / 1000) + " थाउज़ेंड";
  if (n % 1000 >= 100) words += (words.empty() ? "" : " ") + englishBelowHundred(n % 1000 / 100) + " हंड्रेड";
  if (n % 100) words += (words.empty() ? "" : " ") + englishBelowHundred(n % 100);
  return words;
}

// Only the last word becomes an ordinal; whatever precedes it stays cardinal. 121 splits into the
// head "वन हंड्रेड" and the last part "ट्वेंटी फ़र्स्ट". n must be at least 1, since 0 would leave
// a bare suffix.
std::string englishOrdinal(int n) {
  static const std::vector<std::string> ones{
      "",   "फ़र्स्ट", "सेकंड",   "थर्ड",   "फ़ोर्थ",   "फ़िफ़्थ",   "सिक्स्थ",   "सेवंथ",    "एटथ",  "नाइंथ",
      "टेंथ", "इलेवंथ", "ट्वेल्फ़्थ", "थर्टींथ", "फ़ोर्टींथ", "फ़िफ़्टींथ", "सिक्सटींथ", "सेवनटींथ", "एटींथ", "नाइनटींथ"};
  static const std::vector<std::string> tens{"",        "",         "ट्वेंटिएथ", "थर्टिएथ", "फ़ोर्टिएथ",
                                             "फ़िफ़्टिएथ", "सिक्सटिएथ", "सेवेंटिएथ", "एटिएथ",  "नाइंटिएथ"};
  const int rest = n % 100;
  std::string head;
  if (n >= 100) head = englishNumber(n - rest);
  // The ending starts with a virama, which binds to the final consonant of the head, so no space
  // may come between them.
  if (rest == 0) return head + "्थ";  // हंड्रेड्थ, थाउज़ेंड्थ
  std::string last;
  if (rest < 20) {
    last = ones[static_cast<std::size_t>(rest)];
  } else if (rest % 10 == 0) {
    last = tens[static_cast<std::size_t>(rest / 10)];
  } else {
    // Taking off the last digit leaves the round ten as a cardinal: 21 gives 20, "ट्वेंटी", and
    // then the ordinal of 1.
    last = englishBelowHundred(rest - rest % 10) + " " + ones[static_cast<std::size_t>(rest % 10)];
  }
  return head.empty() ? last : head + " " + last;
}

}  // namespace

Fst englishOrdinals() {
  Pairs pairs;
  // Each number gets one written form, with the suffix that belongs to it, so "21st" is in the map
  // and "21th" is not. From 1000 on there are no entries.
  for (int n = 1; n <= 999; ++n)
    pairs.emplace_back(std::to_string(n) + std::string(text_processing::text::ordinalSuffix(n)),
                       englishOrdinal(n));
  return nameToken(stringMap(pairs));
}

}  // namespace grammars::hi
