/*
 * Builds finite-state grammars for four French written forms: dotted dates, lists of days before a
 * month, mixed numbers and decades. The functions are independent of one another; each pairs
 * written strings with the words the language tables give and joins the pairs into one grammar.
 * The dotted date keeps its day and month as fields of a "date" block, while the other three
 * settle their wording here and emit it as name tokens.
 */
#include "text_processing/grammars/FrenchTokens.hpp"

#include "text_processing/src/core/FractionCharacters.hpp"

namespace grammars::fr {

namespace {

// Days 1 to 31, with or without a leading zero, as the language reads a date's day.
Fst days(const Language& language) { return smallNumbers(31, language.day); }

}  // namespace

Fst dottedDayAndMonth(const Language& language) {
  Pairs twoDigitDays, twoDigitMonths;
  // Both sides need two digits, so "08.05" matches but "8.5" does not and stays free to be a
  // decimal.
  for (int d = 1; d <= 31; ++d) twoDigitDays.emplace_back(twoDigits(d), language.day(d));
  for (int m = 1; m <= 12; ++m)
    twoDigitMonths.emplace_back(twoDigits(m), language.months[static_cast<std::size_t>(m - 1)]);
  return tokenOf(block("date", concat({field("day", stringMap(twoDigitDays)), drop("."),
                                       field("month", stringMap(twoDigitMonths))})));
}

Fst dayLists(const Language& language) {
  const Fst day = days(language);
  const Fst mark = unionOf({cross("/", " "), cross("-", " ")});
  Pairs years;
  for (int y = language.firstYear; y <= language.lastYear; ++y)
    years.emplace_back(std::to_string(y), language.year(y));
  // The `plus` asks for at least two days, so "4 mai" alone is not matched here. A year outside
  // the language's range is left out of the match.
  return nameToken(concat({day, plus(concat({mark, day})), cross(" ", " "), stringMap(language.writtenMonths),
                           optional(concat({cross(" ", " "), stringMap(years)}))}));
}

Fst mixedNumbers(Readings& readings) {
  const Language& language = readings.language();
  const auto words = [&](int n, int d) {
    const std::string count = n == 1 ? "un" : spell(language.cardinal, static_cast<unsigned long long>(n));
    // 1/2 gives "demi" with no count; 3/4 gives "trois" and the plural denominator.
    return n == 1 && d == 2 ? std::string("demi") : count + " " + language.denominator(d, n > 1);
  };
  Pairs fractions;
  for (int d = 2; d <= 99; ++d) {
    // Only proper fractions are listed, and none is reduced: 2/4 keeps its own numerator and
    // denominator, and 5/4 has no entry.
    for (int n = 1; n < d; ++n)
      fractions.emplace_back(std::to_string(n) + "/" + std::to_string(d), words(n, d));
  }
  // "2½" and "2 ½" alike.
  Pairs characters;
  for (const auto& c : text_processing::text::fractionCharacters())
    characters.emplace_back(c.character, words(c.numerator, c.denominator));
  const Fst whole = compose(readings.digits(), readings.words());
  // A slash fraction must have the space before it, since "21/4" could not be told from twenty-one
  // quarters. A single fraction character is unambiguous, so " et " is inserted when no space is
  // written.
  const Fst fraction =
      unionOf({concat({cross(" ", " et "), stringMap(fractions)}),
               concat({unionOf({cross(" ", " et "), insert(" et ")}), stringMap(characters)})});
  return nameToken(concat({optional(cross("-", language.minus + " ")), whole, fraction}));
}

Fst decades(Readings& readings) {
  const Language& language = readings.language();
  // `decades` holds the first decade's readings, with "années"; `more` holds those of later ones,
  // without it.
  Pairs decades, more;
  const auto add = [&](int n, const std::string& written) {
    std::string spoken = spell(language.cardinal, static_cast<unsigned long long>(n));
    // The decade is invariable: "les années quatre-vingt".
    if (spoken.size() > 6 && spoken.compare(spoken.size() - 6, 6, "vingts") == 0) spoken.pop_back();
    // "80s", "80's", "80’s", and the two digits of a century left out: "'80s", "’80s".
    std::vector<std::string> forms;
    for (const char* ending : {"s", "'s", "’s"}) {
      forms.push_back(written + ending);
      if (written.size() == 2) {
        for (const char* apostrophe : {"'", "’"}) forms.push_back(apostrophe + written + ending);
      }
    }
    for (const auto& form : forms) {
      decades.emplace_back(form, "années " + spoken);
      // Taking a written "années" into the match keeps "les années 80s" from saying the word
      // twice.
      decades.emplace_back("années " + form, "années " + spoken);
      more.emplace_back(form, spoken);
    }
    // "les années 80" too, where the cardinal alone would agree.
    decades.emplace_back("années " + written, "années " + spoken);
  };
  // Hundreds such as 100 to 990 are not covered, so "les 500s" finds no reading here.
  for (int n = 10; n <= 90; n += 10) add(n, std::to_string(n));
  for (int n = 1000; n <= 2090; n += 10) add(n, std::to_string(n));
  // "les 80s et 90s": the decades after the first share its "années".
  const Fst list =
      star(concat({drop(" "), nameToken(acceptAny({"et", "ou"})), drop(" "), nameToken(stringMap(more))}));
  // The article is required: "80s" on its own does not match.
  return concat({nameToken(acceptAny({"les", "Les", "des", "Des", "ces", "Ces", "aux", "Aux"})), drop(" "),
                 nameToken(stringMap(decades)), list});
}

}  // namespace grammars::fr
