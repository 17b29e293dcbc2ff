/*
 * Reads a clock time by peeling the text from its end: parse lowers and trims it, cutZone removes
 * a time zone, cutPeriod an AM or PM mark, and clock turns what is left into words. The two cut
 * functions shorten the caller's view in place and return the spoken form, empty when nothing
 * matched. Finding a period widens what clock accepts, since a bare number counts as a time only
 * with one. parse then appends period and zone in that order.
 */
#include "text_processing/src/tn/en/Time.hpp"

#include <array>
#include <utility>
#include <vector>

#include "text_processing/src/core/Text.hpp"
#include "text_processing/src/tn/en/Digits.hpp"
#include "text_processing/src/tn/en/NumberWords.hpp"

namespace text_processing::tn::en::time {
namespace {

using Suffix = std::pair<std::string_view, std::string_view>;

constexpr std::array<Suffix, 12> kZones = {{{"e.s.t", "EST"},
                                            {"est", "EST"},
                                            {"p.s.t", "PST"},
                                            {"pst", "PST"},
                                            {"c.s.t", "CST"},
                                            {"cst", "CST"},
                                            {"m.s.t", "MST"},
                                            {"mst", "MST"},
                                            {"g.m.t", "GMT"},
                                            {"gmt", "GMT"},
                                            {"u.t.c", "UTC"},
                                            {"utc", "UTC"}}};

// Cuts the first suffix of `table` that `text` ends with and that has one of the lengths
// allowed; gives its spoken form.
std::string_view cutSuffix(std::string_view& text, const Suffix* begin, const Suffix* end,
                           std::size_t minLength, std::size_t maxLength) {
  for (const Suffix* s = begin; s != end; ++s) {
    if (s->first.size() < minLength || s->first.size() > maxLength) continue;
    if (endsWith(text, s->first)) {
      text.remove_suffix(s->first.size());
      return s->second;
    }
  }
  return {};
}

// The length filter spans the three to five characters of the table's keys, so a longer key would
// never match. Texts of three or four characters are compared with the undotted forms only.
std::string_view cutZone(std::string_view& text) {
  if (text.size() > 4) return cutSuffix(text, kZones.begin(), kZones.end(), 3, 5);
  if (text.size() >= 3) return cutSuffix(text, kZones.begin(), kZones.end(), 3, 3);
  return {};
}

std::string_view cutPeriod(std::string_view& text) {
  // The calls below address this table by position, two entries for each suffix length: four
  // characters, then three, then two. A new or moved entry must keep those slices in step.
  static constexpr std::array<Suffix, 6> kPeriods = {
      {{"a.m.", "AM"}, {"p.m.", "PM"}, {"a.m", "AM"}, {"p.m", "PM"}, {"am", "AM"}, {"pm", "PM"}}};
  std::string_view period;
  if (text.size() > 3) period = cutSuffix(text, kPeriods.begin(), kPeriods.begin() + 2, 4, 4);
  if (period.empty() && text.size() >= 3)
    period = cutSuffix(text, kPeriods.begin() + 2, kPeriods.begin() + 4, 3, 3);
  if (period.empty() && text.size() >= 2)
    period = cutSuffix(text, kPeriods.begin() + 4, kPeriods.end(), 2, 2);
  return period;
}

std::string unitCount(std::uint32_t value, std::string_view unit) {
  return numberToWords(value) + " " + std::string(unit) + (value == 1 ? "" : "s");
}

std::optional<std::string> clock(std::string_view w, bool hasPeriod) {
  if (w.find(':') != std::string_view::npos) {
    std::vector<std::uint32_t> values;
    for (auto piece : splitAt(w, ':')) {
      auto value = parseU32(piece);
      if (!value) return std::nullopt;
      // Minutes and seconds have two digits: "4:5" is a ratio or a score.
      if (!values.empty() && text::trim(piece).size() != 2) return std::nullopt;
      values.push_back(*value);
    }
    // With no AM or PM a full hour gets "o'clock": "10:00" is "ten o'clock", "10:00 am" is "ten
    // AM".
    if (values.size() == 2 && values[0] <= 23 && values[1] <= 59)
      return spellHourMinute(values[0], values[1], !hasPeriod);
    if (values.size() == 3 && values[0] <= 23 && values[1] <= 59 && values[2] <= 59)
      return unitCount(values[0], "hour") + " " + unitCount(values[1], "minute") + " and " +
             unitCount(values[2], "second");
    return std::nullopt;
  }
  // Without a period, "3.30" or "9" stays unread, as it could be a plain number; the range reader
  // relies on this for the "2" in "2-10pm".
  if (!hasPeriod) return std::nullopt;
  const std::size_t point = w.find('.');
  if (point != std::string_view::npos) {
    auto hour = parseU32(w.substr(0, point));
    auto minute = parseU32(w.substr(point + 1));
    if (!hour || !minute || *hour > 23 || *minute > 59) return std::nullopt;
    return spellHourMinute(*hour, *minute, false);
  }
  auto hour = parseU32(w);
  if (!hour || *hour >= 24) return std::nullopt;
  return numberToWords(*hour);
}

}  // namespace

// Drops at most one "+". Values that need more than 32 bits give nothing instead of being cut down
// by the cast.
std::optional<std::uint32_t> parseU32(std::string_view text) {
  std::string_view t = text::trim(text);
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  auto value = toU64(t);
  if (!value || *value > 0xFFFFFFFFULL) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

// Does no range check of its own; clock tests hour and minute before calling.
std::string spellHourMinute(std::uint32_t hour, std::uint32_t minute, bool sayOclock) {
  const std::string hourWords = numberToWords(hour);
  if (minute == 0) return sayOclock ? hourWords + " o'clock" : hourWords;
  if (minute < 10) return hourWords + " oh " + numberToWords(minute);
  return hourWords + " " + numberToWords(minute);
}

std::optional<std::string> parse(std::string_view text) {
  if (text.find_first_of("0123456789") == std::string_view::npos) return std::nullopt;
  const std::string lowered = text::lower(text::trim(text));
  // t points into lowered, which has to stay alive and unchanged while the cuts narrow the view.
  // zone and period point to constant text and do not depend on it.
  std::string_view t = lowered;
  // The zone is written last, so it has to go first: "9am est" becomes "9am", then "9".
  const std::string_view zone = cutZone(t);
  t = text::trim(t);
  const std::string_view period = cutPeriod(t);
  auto time = clock(text::trim(t), !period.empty());
  if (!time) return std::nullopt;
  if (!period.empty()) *time += " " + std::string(period);
  if (!zone.empty()) *time += " " + std::string(zone);
  return time;
}

}  // namespace text_processing::tn::en::time
