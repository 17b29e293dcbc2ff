// The Japanese readings the shared classes do not cover, each a builder of whole
// `tokens { }` blocks.
#pragma once

#include "text_processing/grammars/Fields.hpp"

namespace grammars::ja {

// A wave dash ("〜", "～", "~") before a date, an era year, a number, a time, an amount or a
// measure is the range's から, whatever stands before it: "14世紀〜15世紀", "4月1日〜4月7日".
Fst rangesBeforeANumber(Readings& readings, const std::vector<std::string>& eras);

// The root sign: "√5" -> "ルート五", "-√2" -> "マイナスルート二", and on a numerator the
// denominator comes first: "√2/3" -> "三分のルート二".
Fst roots(Readings& readings);

// Weekday groups in parentheses, each day as its weekday word: "(土〜日)" ->
// "どようびからにちようび", "(火・祝)" -> "かようびしゅくじつ". `days`: written day to spoken.
Fst weekdayGroups(const Pairs& days);

// A month and day with a slash are a date only before their weekday: "12/25(水)" ->
// "十二月二十五日すいようび"; alone "12/25" stays a fraction.
Fst slashDatesBeforeAWeekday(const Language& language, const Pairs& days);

// Era letters before a year: "H.15" -> "平成十五年", "S.50.3.1" -> "昭和五十年三月一日".
Fst eraLetters(const Language& language);

// Fractions the shared class leaves: denominators past a hundred ("3/1000" -> 千分の三), a
// decimal over or under the bar ("0.5/2" -> 二分の零点五) and a fraction before a unit
// ("3/4kg" -> 四分の三キログラム).
Fst fractions(Readings& readings);

}  // namespace grammars::ja
