// The Chinese readings the shared classes do not cover, each a builder of whole `tokens { }`
// blocks.
#pragma once

#include <vector>

#include "text_processing/grammars/Fields.hpp"

namespace grammars::zh {

// Years of an era, read digit by digit: "1066ad" -> "公元一零六六年", "753bc" ->
// "公元前七五三年", "44年3月bc" -> "公元前四四年三月", and "公元前221年" -> "公元前二二一年".
Fst eraYears(const Language& language);

// Numeric dates whose year has two digits ("09/3/5", "09.3.5" -> "零九年三月五日").
Fst twoDigitYearDates(const Language& language);

// Clock times with seconds: "07:15:30" -> "七点十五分三十秒".
Fst timesWithSeconds(const Language& language);

// An amount with 万 or 亿, or with decimals other than cents, read as one number before the
// currency: "$2.3万" -> "二点三万美元", "5.3元" -> "五点三元".
Fst scaledAmounts(Readings& readings);

// A currency written twice, by a sign before the amount and by a word after it. The sign's
// own word is read once, with its cents ("$5.20美元" -> "五美元二十美分"); any other word of
// `words` names the currency, and the sign is not read ("¥5日元" -> "五日元", "$5港元" ->
// "五港元").
std::vector<ExtraTokens> signAndCurrencyWord(Readings& readings, const std::vector<std::string>& words);

}  // namespace grammars::zh
