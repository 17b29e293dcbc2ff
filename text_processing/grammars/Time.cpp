/*
 * Turns a clock time such as 7:05 into a block of hours, minutes and perhaps a suffix, spoken in
 * the language's own order.
 */
#include "text_processing/grammars/Classes.hpp"

namespace grammars {

ClassGrammar timeClass(Readings& readings) {
  const Language& language = readings.language();
  Pairs hours;
  for (int h = 0; h <= 23; ++h) {
    hours.emplace_back(std::to_string(h), language.hour(h));
    // Hours below ten match with or without the zero; minutes need both digits, so 7:5 fails.
    if (h < 10) hours.emplace_back("0" + std::to_string(h), language.hour(h));
  }
  Pairs minutes;
  // With a fullHour word the map skips 0, leaving 00 a single reading.
  for (int m = language.fullHour.empty() ? 0 : 1; m <= 59; ++m) {
    minutes.emplace_back((m < 10 ? "0" : "") + std::to_string(m), language.minute(m));
  }
  Fst minute = stringMap(minutes);
  if (!language.fullHour.empty()) minute = unionOf({minute, cross("00", language.fullHour)});
  Fst time = concat({field("hours", stringMap(hours)), drop(":"), field("minutes", minute)});
  if (!language.timeSuffixes.empty()) {
    append(time, optional(concat({optional(drop(" ")), field("suffix", stringMap(language.timeSuffixes))})));
  }
  if (!language.timeEnds.empty()) {
    Pairs ends;
    // An end is matched but leaves nothing in the block.
    for (const auto& end : language.timeEnds) ends.emplace_back(end, "");
    append(time, optional(concat({optional(drop(" ")), stringMap(ends)})));
  }
  return {block("time", time), readBlock("time", readSteps(language.timeOrder, language.space))};
}

}  // namespace grammars
