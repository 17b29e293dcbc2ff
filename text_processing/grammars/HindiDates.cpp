// Hindi dates, years and times the shared classes do not read.
#include "text_processing/grammars/HindiTokens.hpp"

namespace grammars::hi {

// ---- Dates and years -------------------------------------------------------------------------

// "15-08" (day and month): the month with a leading zero, or a day past it, so that "10-12"
// stays a range; `inContext`, any day and month, for where a word before it names a date.
Fst dayMonthDates(bool inContext) {
  std::vector<Fst> dates;
  for (int m = 1; m <= 12; ++m) {
    Pairs days;
    for (int d = 1; d <= 31; ++d) {
      const std::string two = (d < 10 ? "0" : "") + std::to_string(d);
      if (inContext || m < 10 || d > m) {
        days.emplace_back(two, cardinal(d));
        if (d < 10) days.emplace_back(std::to_string(d), cardinal(d));
      }
    }
    std::vector<std::string> months{(m < 10 ? "0" : "") + std::to_string(m)};
    Pairs month;
    for (const auto& written : months) month.emplace_back(written, kMonths[static_cast<std::size_t>(m - 1)]);
    if (!days.empty()) {
      dates.push_back(concat({field("day", stringMap(days)), drop("-"), field("month", stringMap(month))}));
    }
  }
  return tokenOf(block("date", unionOf(dates)));
}

// "08-15", "12-25-2023" and "12/25/2023" (month, then day): only where the day cannot be a
// month, so that "05-06-2023" stays day first and, without a year, only a month with a leading
// zero, so that "10-20" stays a range (`inContext`: any month, a word beside it names a date).
// Read day first, as every Hindi date is. A slash takes a year: "12/25" is a fraction.
Fst monthDayDates(bool inContext) {
  Pairs days;
  for (int d = 13; d <= 31; ++d) days.emplace_back(std::to_string(d), cardinal(d));
  Pairs padded, any;
  for (int m = 1; m <= 12; ++m) {
    const std::string& name = kMonths[static_cast<std::size_t>(m - 1)];
    any.emplace_back(std::to_string(m), name);
    if (m < 10) {
      padded.emplace_back("0" + std::to_string(m), name);
      any.emplace_back("0" + std::to_string(m), name);
    }
  }
  const Fst day = field("day", stringMap(days));
  const Fst year = field("year", yearWords(1000, 2099));
  std::vector<Fst> withYear;
  for (const char* mark : {"-", "/"})
    withYear.push_back(concat({field("month", stringMap(any)), drop(mark), day, drop(mark), year}));
  const Fst withoutYear = concat({field("month", stringMap(inContext ? any : padded)), drop("-"), day});
  return tokenOf(block("date", unionOf({unionOf(withYear), withoutYear})));
}

// "तारीख 12-25", "दिनांक 10-12": after a word that names a date, digits joined by a dash are
// a date, not a range; so is a month and a day past twelve before "को" ("12-31 को"), as no
// count of things takes it.
Fst datesInContext() {
  const Fst word = nameToken(acceptAny({"तारीख", "तारीख़", "दिनांक", "तिथि", "डेट"}));
  return unionOf({concat({word, space(), unionOf({dayMonthDates(true), monthDayDates(true)})}),
                  concat({monthDayDates(true), space(), nameToken(accept("को"))})});
}

Fst yearWords(int first, int last) {
  Pairs years;
  for (int y = first; y <= last; ++y) years.emplace_back(std::to_string(y), year(y));
  return stringMap(years);
}

// "सन् 1857", "1857 में", "1857-58": a year where the words around it make it one is read in
// hundreds.
std::vector<ExtraTokens> yearsInContext() {
  const Fst year = nameToken(yearWords(1000, 2099));
  const Fst before = nameToken(acceptAny({"सन्", "सन", "वर्ष", "साल", "इयर"}));
  const Fst after = nameToken(stringMap({{"में", "में"},
                                         {"से", "से"},
                                         {"तक", "तक"},
                                         {"के", "के"},
                                         {"की", "की"},
                                         {"का", "का"},
                                         {"ई.", "ईसवी"},
                                         {"ईसवी", "ईसवी"},
                                         {"ई.पू.", "ईसा पूर्व"},
                                         {"ई. पू.", "ईसा पूर्व"},
                                         {"AD", "ईसवी"},
                                         {"BC", "ईसा पूर्व"}}));
  Pairs shortYears;
  for (int y = 0; y <= 99; ++y) shortYears.emplace_back((y < 10 ? "0" : "") + std::to_string(y), cardinal(y));
  const Fst range = nameToken(concat({yearWords(1100, 1999), unionOf({drop("-"), drop("–")}), insert(" से "),
                                      unionOf({yearWords(1000, 2099), stringMap(shortYears)})}));
  return {{concat({before, space(), year}), 0.7f}, {concat({year, space(), after}), 0.7f}, {range, 0.75f}};
}

// "1990s", "1990 s", "'80s": the decade, "उन्नीस सौ नब्बे का दशक", and before a postposition
// "उन्नीस सौ नब्बे के दशक में" — not seconds, which no one counts in round tens of hundreds.
// Two digits take an apostrophe: "30s" is as often thirty seconds.
ExtraTokens decades() {
  Pairs years;
  for (int y = 1000; y <= 2090; y += 10) {
    for (const char* end : {"s", " s", "'s"}) years.emplace_back(std::to_string(y) + end, year(y));
  }
  for (int y = 10; y <= 90; y += 10) {
    years.emplace_back("'" + std::to_string(y) + "s", cardinal(y));
    years.emplace_back(std::to_string(y) + "'s", cardinal(y));
  }
  const Fst decade = stringMap(years);
  const Fst postposition =
      nameToken(acceptAny({"में", "से", "तक", "का", "की", "के", "पर", "को", "वाले", "वाली", "वाला"}));
  return {unionOf({nameToken(concat({decade, insert(" का दशक")})),
                   concat({nameToken(concat({decade, insert(" के दशक")})), space(), postposition})}),
          0.7f};
}

// ---- Times --------------------------------------------------------------------

// "10:30:15": hours, minutes and seconds; a zero minute or second is left out.
Fst timesWithSeconds() {
  Pairs hours;
  for (int h = 0; h <= 24; ++h) {
    hours.emplace_back(std::to_string(h), cardinal(h));
    if (h < 10) hours.emplace_back("0" + std::to_string(h), cardinal(h));
  }
  Pairs minutes{{"00", ""}}, seconds{{"00", ""}};
  for (int n = 1; n <= 59; ++n) {
    const std::string two = (n < 10 ? "0" : "") + std::to_string(n);
    minutes.emplace_back(two, " " + cardinal(n) + " मिनट");
    seconds.emplace_back(two, " " + cardinal(n) + " सेकंड");
  }
  return nameToken(concat({stringMap(hours), insert(" बजकर"), drop(":"), stringMap(minutes), drop(":"),
                           stringMap(seconds), optional(concat({space(), drop("बजे")}))}));
}

}  // namespace grammars::hi
