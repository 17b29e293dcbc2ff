// The spans of time a rate of money or of a measure is over ("$15/hr", "3 mm/yr").
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace text_processing::tn::en {

// The written unit (exact, lower case) to its word: "wk" is "week".
inline std::optional<std::string_view> rateUnitWord(std::string_view unit) {
  struct Rate {
    std::string_view unit, word;
  };
  static constexpr std::array<Rate, 7> kRates = {{{"d", "day"},
                                                  {"wk", "week"},
                                                  {"mo", "month"},
                                                  {"yr", "year"},
                                                  {"hr", "hour"},
                                                  {"min", "minute"},
                                                  {"sec", "second"}}};
  for (const auto& rate : kRates)
    if (unit == rate.unit) return rate.word;
  return std::nullopt;
}

}  // namespace text_processing::tn::en
