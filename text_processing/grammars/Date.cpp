/*
 * Turns a written date into a block whose fields already hold spoken words, then reads that block
 * back in the language's own order. dateBlock joins the parts of each layout, taking them from
 * datePart and dropping the separators between them. dateClass pairs this with a reader that
 * follows dateOrder, so a date can be spoken in another order than it was written in.
 */
#include "text_processing/grammars/Classes.hpp"

namespace grammars {

namespace {

Fst datePart(const Language& language, DatePart part, const std::function<std::string(int)>& day) {
  switch (part) {
    case DatePart::year: {
      Pairs years;
      // Only the years from firstYear to lastYear, both included, are listed, so any other number
      // is no year here.
      for (int y = language.firstYear; y <= language.lastYear; ++y)
        years.emplace_back(std::to_string(y), language.year(y));
      return field("year", stringMap(years));
    }
    case DatePart::monthNumber:
      return field("month", smallNumbers(12, [&](int m) { return language.months[m - 1]; }));
    case DatePart::monthName:
      return field("month", stringMap(language.writtenMonths));
    case DatePart::day:
      if (!language.writtenDays.empty())
        return field("day", unionOf({smallNumbers(31, day), stringMap(language.writtenDays)}));
      return field("day", smallNumbers(31, day));
  }
  return accept("");
}

}  // namespace

Fst dateBlock(const Language& language, const std::function<std::string(int)>& day) {
  std::vector<Fst> layouts;
  for (const auto& layout : language.dateLayouts) {
    Fst date = accept("");
    for (std::size_t i = 0; i < layout.parts.size(); ++i) {
      append(date, datePart(language, layout.parts[i], day));
      // A layout may have fewer separators than parts: the English "May 5" has two parts and one
      // separator, so the index is checked before it is used.
      if (i < layout.separators.size() && !layout.separators[i].empty()) {
        // A space in a separator stands for any white space.
        const std::string& separator = layout.separators[i];
        Fst sep = accept("");
        for (char c : separator) append(sep, c == ' ' ? drop(" ") : drop(std::string(1, c)));
        append(date, sep);
      }
    }
    if (!layout.end.empty()) append(date, drop(layout.end));
    layouts.push_back(date);
  }
  return block("date", unionOf(layouts));
}

ClassGrammar dateClass(Readings& readings) {
  const Language& language = readings.language();
  return {dateBlock(language, language.day),
          readBlock("date", readSteps(language.dateOrder, language.space))};
}

}  // namespace grammars
