// Hindi fractions, quarter amounts, scaled money and dimensions.
#include "text_processing/grammars/HindiTokens.hpp"

namespace grammars::hi {

// "4.5 yr", "2.5 घंटे", "1.5 किलो": a quarter, a half or three quarters with a unit of time or
// a spoken Hindi measure word reads डेढ़, ढाई, साढ़े, सवा, पौने. Written unit symbols of mass
// or length keep the decimal reading ("3.5 kg").
Pairs quarterAmounts() {
  Pairs amounts;
  for (int n = 1; n <= 99; ++n) {
    const std::string whole = std::to_string(n);
    const std::string half = n == 1 ? "डेढ़" : n == 2 ? "ढाई" : "साढ़े " + cardinal(n);
    amounts.emplace_back(whole + ".5", half);
    amounts.emplace_back(whole + ".50", half);
    amounts.emplace_back(whole + ".25", n == 1 ? std::string("सवा") : "सवा " + cardinal(n));
    amounts.emplace_back(whole + ".75", "पौने " + cardinal(n + 1));
  }
  return amounts;
}

const std::vector<std::string> kAmountScales{"हज़ार", "हजार", "लाख", "करोड़", "अरब"};
// The scale words as they are written in English.
const Pairs kLatinScales{{"lakh", "लाख"}, {"lakhs", "लाख"}, {"crore", "करोड़"}, {"crores", "करोड़"}};

Fst fractionWords() {
  const Pairs amounts = quarterAmounts();
  const Pairs symbols{{"k", "हज़ार"},   {"K", "हज़ार"},    {"h", "घंटे"},     {"hr", "घंटे"}, {"hrs", "घंटे"},
                      {"min", "मिनट"}, {"mins", "मिनट"}, {"sec", "सेकंड"},  {"s", "सेकंड"}, {"yr", "साल"},
                      {"yrs", "साल"},  {"year", "साल"},  {"years", "साल"}};
  const std::vector<std::string> words{"घंटे",    "घंटा",   "मिनट", "सेकंड",   "साल",  "वर्ष",  "दिन",  "महीने",
                                       "महीना", "हफ़्ते",   "हफ्ते",  "सप्ताह", "किलो", "लीटर", "दर्जन", "कप",
                                       "चम्मच",  "गिलास", "रोटी", "गज",    "बीघा", "एकड़",  "फीट",  "इंच"};
  // Scale words too: "1.5 करोड़" is डेढ़ करोड़.
  const Fst unit =
      unionOf({stringMap(symbols), acceptAny(words), acceptAny(kAmountScales), stringMap(kLatinScales)});
  return nameToken(concat({stringMap(amounts), unionOf({space(), accept("")}), insert(" "), unit}));
}

// "₹5 लाख", "₹2.5 करोड़": the scale word comes before the currency, पाँच लाख रुपये, ढाई करोड़ रुपये.
Fst scaledMoney(const Language& language) {
  const Fst amount =
      concat({unionOf({cardinalToken(wholeDigits(1, 3)), nameToken(stringMap(quarterAmounts()))}), space(),
              nameToken(unionOf({acceptAny(kAmountScales), stringMap(kLatinScales)}))});
  // Lakhs and crores are counted in rupees, and dollars: one branch for each, whatever its sign
  // (every currency would double the grammar).
  std::map<std::string, std::vector<Fst>> signs;
  for (const Currency& currency : language.currencies) {
    if (currency.before && (currency.majorPlural == "रुपये" || currency.majorPlural == "डॉलर"))
      signs[currency.majorPlural].push_back(drop(currency.symbol));
  }
  std::vector<Fst> amounts;
  for (const auto& [name, written] : signs)
    amounts.push_back(concat({unionOf(written), optional(space()), amount, nameOf(name)}));
  return unionOf(amounts);
}

// "3 1/4" is "तीन और एक बटा चार"; any numerator and denominator are read in the Indian scales.
// A fraction character may be glued to the whole part: "2½" is "दो और एक बटा दो".
std::vector<ExtraTokens> fractions(const Language& language) {
  const Fst fraction = concat({anyCardinal(), drop("/"), nameOf("बटा"), anyCardinal()});
  const Fst character = tokenOf(fractionCharacterBlock(language));
  const Fst mixed = unionOf(
      {concat({space(), nameOf("और"), unionOf({fraction, character})}), concat({nameOf("और"), character})});
  return {{concat({anyCardinal(), mixed}), 0.9f}, {fraction, 0.96f}};
}

// "3x4", "4 x 5 मीटर": dimensions, read with बाई.
Fst dimensions(Readings& readings) { return rangeTokens(readings, {"x", "X", "×"}, "बाई"); }

}  // namespace grammars::hi
