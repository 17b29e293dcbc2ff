/*
 * Reads an amount that starts with a currency sign, with an optional "per" part after a slash. The
 * sign is matched against a table and cut off, then splitScale separates a scale such as "million"
 * or "k" from the digits. Scaled amounts are read as one number with the major unit in the plural,
 * while unscaled ones are split into major and minor units, or read digit by digit when the
 * fraction is too fine for that. A step that fails gives nothing.
 */
#include "text_processing/src/tn/en/Money.hpp"

#include <array>

#include "text_processing/src/core/Text.hpp"
#include "text_processing/src/tn/en/NumberWords.hpp"
#include "text_processing/src/tn/en/RateUnits.hpp"

namespace text_processing::tn::en::money {
namespace {

// The words of one currency: the major unit and its hundredth, each for one and for many.
struct Currency {
  std::string_view sign, majorOne, majorMany, minorOne, minorMany;
};
// Signs differ in byte length, so amount cuts off sign.size() bytes rather than one character. Yen
// and won have the same word for one and many.
constexpr std::array<Currency, 6> kCurrencies = {{
    {"US$", "us dollar", "us dollars", "cent", "cents"},
    {"$", "dollar", "dollars", "cent", "cents"},
    {"\u20ac", "euro", "euros", "cent", "cents"},
    {"\u00a3", "pound", "pounds", "penny", "pence"},
    {"\u00a5", "yen", "yen", "sen", "sen"},
    {"\u20a9", "won", "won", "jeon", "jeon"},
}};

// Matched as written, in small letters only; the single letters of scaleLetterWord work in either
// case.
constexpr std::array<std::string_view, 4> kScaleWords = {"trillion", "billion", "million", "thousand"};

std::optional<std::string_view> scaleLetterWord(char letter) {
  switch (letter) {
    case 'k':
    case 'K':
      return "thousand";
    case 'm':
    case 'M':
      return "million";
    case 'b':
    case 'B':
      return "billion";
    case 't':
    case 'T':
      return "trillion";
    default:
      return std::nullopt;
  }
}

// Checks the characters only, so "5.5.0" passes here and is refused later by unscaled.
bool isAmount(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!isDigit(c) && c != ',' && c != '.') return false;
  return true;
}

// `amount` points into the caller's text and `scale` into static words; an empty `scale` means
// there was none.
struct Scaled {
  std::string_view amount;
  std::string_view scale;
};

// Needs a non-empty amount, because the last character is read. "3 million" gives "3" and
// "million", "2.5k" gives "2.5" and "thousand", and a scale with no digits before it gives
// nothing.
std::optional<Scaled> splitScale(std::string_view amount) {
  for (auto word : kScaleWords) {
    if (!endsWith(amount, word)) continue;
    const auto rest = text::trim(amount.substr(0, amount.size() - word.size()));
    if (isAmount(rest)) return Scaled{rest, word};
  }
  if (auto word = scaleLetterWord(amount.back())) {
    const auto rest = text::trim(amount.substr(0, amount.size() - 1));
    if (isAmount(rest)) return Scaled{rest, *word};
  }
  if (isAmount(amount)) return Scaled{amount, {}};
  return std::nullopt;
}

// The singular is for exactly 1, so "$1.01" reads "one dollar one cent".
std::string phrase(std::int64_t value, std::string_view one, std::string_view many) {
  if (value == 1) return "one " + std::string(one);
  return amountWords(value) + " " + std::string(many);
}

// A fraction of up to two significant digits becomes minor units; a longer one is spelled after
// "point".
std::optional<std::string> unscaled(std::string_view amount, const Currency& currency) {
  const std::size_t point = amount.find('.');
  if (point == std::string_view::npos) {
    auto value = toI64(withoutCommas(amount));
    if (!value) return std::nullopt;
    return amountWords(*value) + " " + std::string(*value == 1 ? currency.majorOne : currency.majorMany);
  }
  const std::string whole = withoutCommas(amount.substr(0, point));
  const std::string_view fraction = amount.substr(point + 1);
  // One point, then digits: "5.50." or "5.5.0" is no amount.
  if (!fraction.empty() && !isDigits(fraction)) return std::nullopt;
  // Zeros at the end do not count towards the length: "4.500" is still four dollars fifty.
  const std::string_view significant = text::stripSuffixRepeatedly(fraction, "0");
  std::optional<std::int64_t> major = whole.empty() ? std::optional<std::int64_t>(0) : toI64(whole);
  if (!major) return std::nullopt;
  // "$4.125" reads "four point one two five dollars". The full fraction is spelled, its final
  // zeros included, and with nothing before the point the reading starts with "point".
  if (significant.size() >= 3) {
    const std::string digits = spellDigits(fraction);
    const std::string many(currency.majorMany);
    if (whole.empty()) return "point " + digits + " " + many;
    return amountWords(*major) + " point " + digits + " " + many;
  }
  std::int64_t minor = 0;
  if (!significant.empty()) {
    auto value = toI64(significant);
    if (!value) return std::nullopt;
    // A single digit stands for tenths: "4.5" leaves "5", worth 50 cents, while "4.05" keeps both
    // digits and gives 5.
    minor = significant.size() == 1 ? *value * 10 : *value;
  }
  // A part that is zero goes unsaid: "$0.50" is "fifty cents", "$5.00" is "five dollars", and only
  // when both are zero is "zero" read.
  if (*major != 0 && minor != 0)
    return phrase(*major, currency.majorOne, currency.majorMany) + " " +
           phrase(minor, currency.minorOne, currency.minorMany);
  if (*major != 0) return phrase(*major, currency.majorOne, currency.majorMany);
  if (minor != 0) return phrase(minor, currency.minorOne, currency.minorMany);
  return "zero " + std::string(currency.majorMany);
}

// The sign must be the very first thing in `text`, so callers trim it beforehand.
std::optional<std::string> amount(std::string_view text) {
  const Currency* currency = nullptr;
  for (const auto& c : kCurrencies) {
    if (startsWith(text, c.sign)) {
      currency = &c;
      break;
    }
  }
  if (!currency) return std::nullopt;
  const std::string_view rest = text::trim(text.substr(currency->sign.size()));
  if (rest.empty()) return std::nullopt;
  const auto scaled = splitScale(rest);
  if (!scaled) return std::nullopt;
  if (scaled->scale.empty()) return unscaled(scaled->amount, *currency);
  // The plural follows a scale even for one: "$1 million" is "one million dollars".
  const std::string tail = " " + std::string(scaled->scale) + " " + std::string(currency->majorMany);
  const std::size_t point = scaled->amount.find('.');
  if (point == std::string_view::npos) {
    auto value = toI64(withoutCommas(scaled->amount));
    if (!value) return std::nullopt;
    return numberToWords(*value) + tail;
  }
  auto whole = toI64(scaled->amount.substr(0, point));
  if (!whole) return std::nullopt;
  return numberToWords(*whole) + " point " + spellDigits(scaled->amount.substr(point + 1)) + tail;
}

}  // namespace

// numberToWordsAnd alone reads 1005 as "one thousand five", so the part below 1000 is split off
// and joined here. 1123 gives "one thousand one hundred and twenty three".
std::string amountWords(std::int64_t value) {
  if (value <= 0) return numberToWords(value);
  if (value < 1000) return *numberToWordsAnd(static_cast<U128>(value));
  const std::int64_t rest = value % 1000;
  const std::string thousands = numberToWords(value - rest);
  if (rest == 0) return thousands;
  if (rest < 100) return thousands + " and " + numberToWords(rest);
  return thousands + " " + *numberToWordsAnd(static_cast<U128>(rest));
}

// When the part after the slash is no known rate unit, the whole text goes to amount, which
// refuses it because isAmount admits no slash.
std::optional<std::string> parse(std::string_view text) {
  const std::string_view t = text::trim(text);
  if (t.empty()) return std::nullopt;
  const std::size_t slash = t.find('/');
  if (slash != std::string_view::npos) {
    if (const auto word = rateUnitWord(text::trim(t.substr(slash + 1)))) {
      if (auto left = amount(text::trim(t.substr(0, slash)))) return *left + " per " + std::string(*word);
    }
  }
  return amount(t);
}

}  // namespace text_processing::tn::en::money
