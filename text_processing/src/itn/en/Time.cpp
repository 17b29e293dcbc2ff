/*
 * Reads a spoken clock time by taking off what stands at its end and then trying one form after
 * another. parse() removes the zone and then the meridiem, each step shortening the same length,
 * and matches the rest against the quarter, half and o'clock forms, then minutesTo(), then
 * hourAndMinute(). Zone and meridiem travel along in a Context, which also serves as evidence:
 * some wordings count as a time only when one of the two is present. formatTime() checks no
 * ranges, so its callers in this namespace do so first.
 */
#include "text_processing/src/itn/en/Time.hpp"

#include <array>
#include <unordered_map>

#include "text_processing/src/core/Text.hpp"
#include "text_processing/src/itn/en/Cardinal.hpp"
#include "text_processing/src/itn/en/Table.hpp"

namespace text_processing::itn::en::time {
namespace {

// Holds the hours one to twelve only; a higher hour has to come through wordsToInt64().
std::optional<std::int64_t> hourWord(std::string_view word) {
  static const std::unordered_map<std::string_view, std::int64_t> table{
      {"one", 1},   {"two", 2},   {"three", 3}, {"four", 4}, {"five", 5},    {"six", 6},
      {"seven", 7}, {"eight", 8}, {"nine", 9},  {"ten", 10}, {"eleven", 11}, {"twelve", 12}};
  return lookup(table, word);
}

// What stands around the time: the meridiem and the zone as they are to be written.
struct Context {
  std::string meridiem;
  std::string zone;
  bool any() const { return !meridiem.empty() || !zone.empty(); }
};

bool onClock(std::int64_t hour, std::int64_t minute) {
  return hour >= 0 && hour <= 24 && minute >= 0 && minute <= 59;
}

std::optional<std::string> timeOf(std::int64_t hour, std::int64_t minute, const Context& context) {
  // Catches what the subtractions of the callers can produce: zero minutes before an hour gives
  // minute 60, and an hour of zero gives hour -1. Both are off the clock and return nothing.
  if (!onClock(hour, minute)) return std::nullopt;
  return formatTime(hour, minute, context.meridiem, context.zone);
}

// The hour before which a time "to" the hour falls: *quarter to one* is 12:45.
std::int64_t hourBefore(std::int64_t hour) { return hour == 1 ? 12 : hour - 1; }

// Removes a zone ending ("g m t", "GMT", ...) from `length` bytes of the phrase.
std::string takeZone(const text::Phrase& phrase, std::size_t& length) {
  static constexpr std::array<std::string_view, 5> kSpelled{"g m t", "e s t", "p s t", "c s t", "m s t"};
  static constexpr std::array<std::string_view, 5> kWords{"gmt", "est", "pst", "cst", "mst"};
  const std::string_view lower = phrase.lower().substr(0, length);
  std::size_t size = 0;
  for (auto zone : kSpelled) {
    if (lower.size() > 4 && lower.ends_with(zone)) size = zone.size();
  }
  for (auto zone : kWords) {
    // No blank is asked for in front, so "ninegmt" is split into nine and gmt. The size test lets
    // a spelled zone found above stand.
    if (size == 0 && lower.ends_with(zone)) size = zone.size();
  }
  if (size == 0) return {};
  std::string zone;
  // The zone keeps its typed case and loses its blanks: "G M T" is GMT, "g m t" is gmt.
  for (char c : phrase.spokenAt(lower.size() - size, size)) {
    if (c != ' ') zone += c;
  }
  // The new length counts from the start of the phrase. That holds as long as the phrase has no
  // leading blank, since trim() would take that off as well.
  length = text::trim(lower.substr(0, lower.size() - size)).size();
  return zone;
}

// Removes a meridiem ending (" a m", " pm", " p.m", " in the evening", ...) from `length` bytes.
std::string takeMeridiem(const text::Phrase& phrase, std::size_t& length) {
  const std::string_view lower = phrase.lower().substr(0, length);
  // Cased recognizer output writes the meridiem itself; its full stop is a token of its own.
  static constexpr std::array<std::string_view, 6> kShort{" a m", " am", " a.m", " p m", " pm", " p.m"};
  for (auto ending : kShort) {
    // The endings begin with a blank, so a word like "exam" does not lose its last two letters.
    if (lower.size() <= 3 || !lower.ends_with(ending)) continue;
    const std::string_view spoken = phrase.spokenAt(lower.size() - ending.size(), ending.size());
    const bool morning = ending.find('a') != std::string_view::npos;
    length = text::trim(lower.substr(0, lower.size() - ending.size())).size();
    // One lower-case letter in the ending is enough for the small form: "five PM" gives P.M.,
    // "five Pm" gives p.m.
    if (text::containsLowerLetter(spoken)) return morning ? "a.m." : "p.m.";
    return text::upper(spoken).find('A') != std::string::npos ? "A.M." : "P.M.";
  }
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kLong{
      {{" in the morning", "a.m."}, {" in the afternoon", "p.m."}, {" in the evening", "p.m."}}};
  for (const auto& [ending, written] : kLong) {
    if (lower.size() < ending.size() || !lower.ends_with(ending)) continue;
    length = text::trim(lower.substr(0, lower.size() - ending.size())).size();
    return std::string(written);
  }
  return {};
}

// *ten to five*, *ten minutes to five*, and with a meridiem or zone *Call at ten to five p m*.
std::optional<std::string> minutesTo(const text::Phrase& phrase, std::string_view working,
                                     const Context& context) {
  // Exactly one " to " may occur, because all that follows it is read as the hour.
  const auto to = working.find(" to ");
  if (to == std::string_view::npos || working.find(" to ", to + 1) != std::string_view::npos)
    return std::nullopt;
  std::string_view minutePart = working.substr(0, to);
  for (std::string_view ending : {" min", " mins", " minute", " minutes"}) {
    if (minutePart.ends_with(ending)) minutePart.remove_suffix(ending.size());
  }
  auto hour = cardinal::wordsToInt64(working.substr(to + 4));
  if (!hour) return std::nullopt;
  // For "ten minutes to five" the hour is 5 and the minutes are 10, so the time is hour 4, minute
  // 60 - 10 = 50, written 04:50.
  if (auto minutes = cardinal::wordsToInt64(minutePart))
    return timeOf(hourBefore(*hour), 60 - *minutes, context);
  // From here on, ordinary words may stand before the minutes. In "Call at ten to five p m" the
  // last word before "to" gives 10, the words "Call at" are carried over, and the result is Call
  // at 04:50 p.m.
  if (!context.any()) return std::nullopt;
  const auto words = text::words(minutePart);
  if (words.size() < 2) return std::nullopt;
  auto minutes = cardinal::wordsToInt64(words.back());
  // These limits replace the check in timeOf(), as formatTime() is called directly below: minutes
  // 1 to 59 leave 59 to 1.
  if (!minutes || *minutes < 1 || *minutes > 59 || *hour < 1 || *hour > 24) return std::nullopt;
  // The leading words come from the typed text to keep their capitals. Their number is counted in
  // the lower-case text, so there must be at least that many typed words.
  const auto spokenWords = text::words(phrase.spoken());
  if (spokenWords.size() < words.size() - 1) return std::nullopt;
  std::vector<std::string_view> leading(spokenWords.begin(), spokenWords.begin() + (words.size() - 1));
  return text::join(leading) + " " +
         formatTime(hourBefore(*hour), 60 - *minutes, context.meridiem, context.zone);
}

// *five fifteen*, *ten oh five*, *five forty five*, and *five p m* with a meridiem or zone.
std::optional<std::string> hourAndMinute(std::string_view working, const Context& context) {
  if (!hourWord(text::firstWord(working)) && !context.any()) return std::nullopt;
  const auto words = text::words(working);
  if (words.empty()) return std::nullopt;
  if (words.size() == 1) {
    if (!context.any()) return std::nullopt;
    // With a zone or meridiem, a lone hour may go up to 24: "nineteen gmt" is 19:00 gmt.
    auto hour = cardinal::wordsToInt64(words[0]);
    if (!hour || *hour < 1 || *hour > 24) return std::nullopt;
    return formatTime(*hour, 0, context.meridiem, context.zone);
  }
  auto hour = hourWord(words[0]);
  if (!hour) return std::nullopt;
  // Single-digit words one after another are one number (*five five* is 55), not a time,
  // unless a meridiem or zone says otherwise.
  bool digitRun = true;
  for (auto word : words) digitRun = digitRun && cardinal::singleDigitChar(word).has_value();
  // So "five five" gives nothing, while "five five p m" is 05:05 p.m.
  if (digitRun && !context.any()) return std::nullopt;
  std::optional<std::int64_t> minute;
  if (words.size() == 2) {
    minute = cardinal::wordsToInt64(words[1]);
    if (minute && *minute >= 60) minute.reset();
  } else if (words.size() == 3) {
    // After "oh" only a value below ten fits: "ten oh five" is 10:05, "ten oh fifteen" is no time.
    if (words[1] == "o" || words[1] == "oh") {
      minute = cardinal::wordsToInt64(words[2]);
      // A tens word of at most 50 and a unit of at most 9 keep the minute within 59: "forty five"
      // is 40 + 5.
      if (minute && *minute >= 10) minute.reset();
    } else if (auto tens = cardinal::tensValue(words[1]); tens && *tens <= 50) {
      auto unit = cardinal::onesValue(words[2]);
      if (unit && *unit >= 1 && *unit <= 9) minute = *tens + *unit;
    }
  }
  if (!minute || *minute < 0) return std::nullopt;
  // "ten thirty" alone may just as well be a number, so from hour ten on a two-digit minute needs
  // a meridiem or zone: "ten thirty a m" is 10:30 a.m. A minute below ten passes without one.
  if (*hour >= 10 && *minute > 9 && !context.any()) return std::nullopt;
  return formatTime(*hour, *minute, context.meridiem, context.zone);
}

}  // namespace

bool endsWithMeridiemOrZone(std::string_view lower) {
  // Uses the same two steps in the same order as parse(), so both agree on what counts as an
  // ending. The shortened length is thrown away.
  const text::Phrase phrase(lower);
  std::size_t length = phrase.lower().size();
  return !takeZone(phrase, length).empty() || !takeMeridiem(phrase, length).empty();
}

std::string formatTime(std::int64_t hour, std::int64_t minute, std::string_view meridiem,
                       std::string_view zone) {
  auto twoDigits = [](std::int64_t value) {
    std::string digits = std::to_string(value);
    if (digits.size() < 2) digits.insert(0, "0");
    return digits;
  };
  std::string out = twoDigits(hour) + ":" + twoDigits(minute);
  if (!meridiem.empty()) out += " " + std::string(meridiem);
  if (!zone.empty()) out += " " + std::string(zone);
  return out;
}

std::optional<std::string> parse(std::string_view text) {
  const text::Phrase phrase(text);
  std::size_t length = phrase.lower().size();
  Context context;
  // The zone must go first because it stands last: in "nine a m g m t" the meridiem is at the end
  // only after "g m t" is gone.
  context.zone = takeZone(phrase, length);
  context.meridiem = takeMeridiem(phrase, length);
  // A view into the phrase, which therefore has to outlive every use of it below.
  std::string_view working = phrase.lower().substr(0, length);
  // *a quarter past four* is *quarter past four*: the article belongs to the time.
  if (working.starts_with("a quarter ")) working.remove_prefix(2);

  // Each form that does not give a time hands the text on to the next.
  if (working.size() >= 13 && working.starts_with("quarter past ")) {
    if (auto hour = cardinal::wordsToInt64(text::stripPrefixRepeatedly(working, "quarter past "))) {
      if (auto written = timeOf(*hour, 15, context)) return written;
    }
  }
  if (working.size() >= 10 && working.starts_with("half past ")) {
    if (auto hour = cardinal::wordsToInt64(text::stripPrefixRepeatedly(working, "half past "))) {
      if (auto written = timeOf(*hour, 30, context)) return written;
    }
  }
  if (working.ends_with(" o'clock") || working.ends_with(" oclock")) {
    // The meridiem is already gone here, so "five o'clock p m" arrives as "five o'clock" and
    // leaves "five".
    const auto rest =
        text::stripSuffixRepeatedly(text::stripSuffixRepeatedly(working, " o'clock"), " oclock");
    if (auto hour = cardinal::wordsToInt64(rest)) {
      if (auto written = timeOf(*hour, 0, context)) return written;
    }
  }
  if (working.size() > 10 && working.starts_with("quarter to ")) {
    if (auto hour = cardinal::wordsToInt64(text::stripPrefixRepeatedly(working, "quarter to "))) {
      if (auto written = timeOf(hourBefore(*hour), 45, context)) return written;
    }
  }
  if (auto written = minutesTo(phrase, working, context)) return written;
  return hourAndMinute(working, context);
}

}  // namespace text_processing::itn::en::time
