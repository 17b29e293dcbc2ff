// Spanish fractions beyond the shared class, mixed numbers, numbers before a scale word and
// the long scale.
#include <map>

#include "text_processing/grammars/Classes.hpp"
#include "text_processing/grammars/ExtraTokens.hpp"
#include "text_processing/grammars/SpanishNumbers.hpp"
#include "text_processing/grammars/SpanishTokens.hpp"
#include "text_processing/src/core/FractionCharacters.hpp"

namespace grammars::es {

namespace {

// "un tercio", "tres quintos"; in a mixed number a half is "medio" (or "media" before a
// feminine noun) without its article.
std::string mixedFractionWords(int numerator, int denominator, Form form) {
  if (numerator == 1 && denominator == 2) return form == Form::feminine ? "media" : "medio";
  const std::string count = numerator == 1 ? "un" : cardinalWords(static_cast<unsigned>(numerator));
  return count + " " + denominatorName(static_cast<unsigned long long>(denominator), numerator != 1);
}

// The fraction of a mixed number, "2/3" or "⅔", and its words.
Pairs mixedFractionPairs(Form form) {
  Pairs pairs;
  // Mixed numbers are written with small denominators, halves to thirty-seconds, or round
  // ones: "3 2/100", "1 5/1000".
  std::vector<int> denominators;
  for (int d = 2; d <= 32; ++d) denominators.push_back(d);
  for (int d : {40, 50, 60, 70, 80, 90, 100, 1000}) denominators.push_back(d);
  for (int d : denominators) {
    for (int n = 1; n < d; ++n) {
      const std::string spoken = mixedFractionWords(n, d, form);
      pairs.emplace_back(std::to_string(n) + "/" + std::to_string(d), spoken);
      pairs.emplace_back(std::to_string(n) + "⁄" + std::to_string(d), spoken);
    }
  }
  for (const auto& v : text_processing::text::fractionCharacters())
    pairs.emplace_back(v.character, mixedFractionWords(v.numerator, v.denominator, form));
  return pairs;
}

Fst mixedFraction(Form form) { return stringMap(mixedFractionPairs(form)); }

// Only a fraction character may be glued to the whole part ("2½"): "24/7" is no "2 4/7".
Fst gluedFraction(Form form) {
  Pairs pairs;
  for (const auto& v : text_processing::text::fractionCharacters())
    pairs.emplace_back(v.character, mixedFractionWords(v.numerator, v.denominator, form));
  return stringMap(pairs);
}

// Fractions the shared class leaves: round denominators by name ("siete milésimos"), every
// other one "sobre" the cardinal ("tres sobre doscientos cincuenta"); the fraction slash too.
// The numbers stay digits until the verbalizer, which tells the two apart by the features.
std::vector<ExtraTokens> fractionTokens(Readings& readings) {
  const Language& language = readings.language();
  const Fst written = readings.digits();
  Pairs singular, plural;
  std::vector<unsigned long long> round;
  for (unsigned long long d = 2; d <= 100; ++d) round.push_back(d);
  for (unsigned long long d = 200; d < 1000; d += 100) round.push_back(d);
  for (unsigned long long k = 1; k < 1000; ++k) round.push_back(k * 1000);
  for (unsigned long long k = 1; k < 1000; ++k) round.push_back(k * 1000000);
  for (auto d : round) {
    singular.emplace_back(std::to_string(d), denominatorName(d, false));
    plural.emplace_back(std::to_string(d), denominatorName(d, true));
  }
  const Fst one = compose(written, accept("1"));
  const Fst notOne = compose(written, unionOf({anyByteOf("023456789"), repeat(digit(), 2, 12)}));
  const auto fraction = [](const std::string& kind, const Fst& inner) {
    return tokenOf(block(
        "fraction", concat({field("morphosyntactic_features", insert(kind)), optional(negative()), inner})));
  };
  const Fst named = unionOf({concat({field("numerator", one), fractionBar(),
                                     field("denominator", compose(written, stringMap(singular)))}),
                             concat({field("numerator", notOne), fractionBar(),
                                     field("denominator", compose(written, stringMap(plural)))})});
  const Fst over = concat({field("numerator", written), fractionBar(), field("denominator", written)});
  std::vector<Fst> vulgar;
  for (const auto& v : text_processing::text::fractionCharacters()) {
    const std::string count = v.numerator == 1 ? "un" : cardinalWords(static_cast<unsigned>(v.numerator));
    const std::string name =
        denominatorName(static_cast<unsigned long long>(v.denominator), v.numerator != 1);
    vulgar.push_back(
        concat({drop(v.character), field("numerator", insert(count)), field("denominator", insert(name))}));
  }
  const Fst& words = readings.words();
  const Fst spoken = readBlock(
      "fraction",
      unionOf({concat({readField("morphosyntactic_features", drop("named")), readNegative(language),
                       readField("numerator", unionOf({cross("1", "un"), weighted(words, 0.5f)})),
                       insert(" "), readField("denominator", anyValue())}),
               concat({readField("morphosyntactic_features", drop("over")), readNegative(language),
                       readField("numerator", words), insert(" sobre "), readField("denominator", words)})}));
  ExtraTokens byName{fraction("named", named), 0.95f};
  byName.verbalize = spoken;
  return {byName,
          {fraction("over", over), 1.0f},
          {tokenOf(block("fraction", concat({optional(negative()), unionOf(vulgar)}))), 0.95f}};
}

// A fraction of a unit is "de" its singular, a half agrees with it without "de": "3/5 mph" ->
// "tres quintos de milla por hora", "1/2 h" -> "media hora".
Fst fractionOfUnit(const Pairs& units, Form form) {
  Pairs halves, others;
  for (const auto& [written, spoken] : mixedFractionPairs(form)) {
    const bool half = written == "1/2" || written == "1⁄2" || written == "½";
    (half ? halves : others).emplace_back(written, spoken);
  }
  // The "de" may be written too: "2/3 de km".
  return concat(
      {unionOf({concat({stringMap(halves), insert(" ")}), concat({stringMap(others), insert(" de ")})}),
       unionOf({optional(drop(" ")), drop(" de ")}), stringMap(units)});
}

// "4 2/3" -> "cuatro y dos tercios", "2½" -> "dos y medio"; before a unit the unit's plural
// follows and the number agrees with it: "2 1/2 h" -> "dos y media horas".
std::vector<ExtraTokens> mixedTokens(Readings& readings) {
  const Language& language = readings.language();
  const Fst sign = optional(cross("-", language.minus + " "));
  const auto mixed = [&](Form form) {
    const Fst whole = numberWords(cardinalSystem(form), 4);
    return concat(
        {whole, insert(" y "), unionOf({concat({drop(" "), mixedFraction(form)}), gluedFraction(form)})});
  };
  std::vector<Fst> measured, parts;
  for (const Form form : {Form::masculine, Form::feminine}) {
    Pairs plurals, singulars, rates;
    for (const auto& unit : language.units) {
      if (unit.before || (unit.reading == &cardinalSystem(Form::feminine)) != (form == Form::feminine))
        continue;
      plurals.emplace_back(unit.symbol, unit.plural);
      // "por ciento" and a bare rate are no unit to take a part of: "3/4 %" -> "tres cuartos
      // por ciento".
      (unit.reading == &cardinalSystem(Form::alone) ? rates : singulars)
          .emplace_back(unit.symbol, unit.singular);
    }
    measured.push_back(concat({mixed(form), optional(drop(" ")), insert(" "), stringMap(plurals)}));
    parts.push_back(fractionOfUnit(singulars, form));
    if (!rates.empty())
      parts.push_back(concat({mixedFraction(form), optional(drop(" ")), insert(" "), stringMap(rates)}));
  }
  return {{nameToken(concat({sign, mixed(Form::alone)})), 0.9f},
          {nameToken(concat({sign, unionOf(measured)})), 0.85f},
          {nameToken(concat({sign, unionOf(parts)})), 0.85f}};
}

// "2.5 m", "7.15 kg": a decimal written with a point, as in Mexico and the Caribbean, before a
// unit is "dos punto cinco metros". One or two digits after the point only, since "2.500 m" is
// a thousand grouped; and only one before "h", where "9.30 h" is a time.
ExtraTokens pointDecimalTokens(Readings& readings) {
  const Language& language = readings.language();
  std::map<std::pair<const NumberSystem*, bool>, Pairs> plurals;
  for (const auto& unit : language.units) {
    if (unit.before) continue;
    const bool hours = unit.symbol == "h" || unit.symbol == "hs";
    plurals[{unit.reading ? unit.reading : &language.cardinal, hours}].emplace_back(unit.symbol, unit.plural);
  }
  std::vector<Fst> measured;
  for (const auto& [reading, units] : plurals) {
    const int decimals = reading.second ? 1 : 2;
    measured.push_back(concat({numberWords(*reading.first, 6), cross(".", " punto "),
                               digitNames(language.digits, " ", 1, decimals), optional(drop(" ")),
                               insert(" "), stringMap(units)}));
  }
  return {nameToken(concat({optional(cross("-", language.minus + " ")), unionOf(measured)})), 0.85f};
}

// "los 80s", "los años 1990s": after "los" or "años" a round decade with an "s" is the decade,
// "los ochenta", not eighty seconds.
ExtraTokens decadeTokens() {
  Pairs decades;
  for (int y = 10; y <= 90; y += 10) {
    for (const std::string& form :
         {std::to_string(y) + "s", std::to_string(y) + "'s", "'" + std::to_string(y) + "s"})
      decades.emplace_back(form, cardinalWords(static_cast<unsigned>(y)));
  }
  for (int y = 1000; y <= 2090; y += 10) {
    for (const std::string& form : {std::to_string(y) + "s", std::to_string(y) + "'s"})
      decades.emplace_back(form, cardinalWords(static_cast<unsigned>(y)));
  }
  return {concat({nameToken(acceptAny({"los", "Los", "LOS", "años", "Años"})), drop(" "),
                  nameToken(stringMap(decades))}),
          0.8f};
}

// "1 millón de personas" -> "un millón de personas": before a scale word the number is
// masculine.
ExtraTokens scaledTokens(Readings& readings) {
  const Fst scale =
      field("quantity",
            acceptAny({"millón", "millones", "mil millones", "billón", "billones", "trillón", "trillones"}));
  ExtraTokens tokens;
  tokens.classify =
      tokenOf(block("cardinal", concat({field("integer", readings.digits()), drop(" "), scale})));
  tokens.weight = 0.95f;
  tokens.verbalize =
      readBlock("cardinal", concat({readField("integer", readings.words(&cardinalSystem(Form::masculine))),
                                    readField("quantity", concat({insert(" "), anyValue()}))}));
  return tokens;
}

// Thirteen digits and more, grouped or not: "7 000 000 000 000" -> "siete billones".
ExtraTokens longTokens(Readings& readings) {
  const Language& language = readings.language();
  Fst grouped = ungroupDigits(language.groupSeparator);
  for (const auto& separator : language.moreGroupSeparators)
    grouped = unionOf({grouped, ungroupDigits(separator)});
  const Fst digits = compose(grouped, concat({anyByteOf("123456789"), repeat(digit(), 12, 23)}));
  ExtraTokens tokens;
  tokens.classify = tokenOf(block("cardinal", concat({optional(negative()), field("integer", digits)})));
  tokens.weight = 1.0f;
  tokens.verbalize =
      readBlock("cardinal", concat({readNegative(language), readField("integer", longNumberWords())}));
  return tokens;
}

}  // namespace

std::vector<ExtraTokens> numberTokens(Readings& readings) {
  std::vector<ExtraTokens> tokens = fractionTokens(readings);
  for (auto& t : mixedTokens(readings)) tokens.push_back(std::move(t));
  tokens.push_back(pointDecimalTokens(readings));
  tokens.push_back(decadeTokens());
  tokens.push_back(scaledTokens(readings));
  tokens.push_back(longTokens(readings));
  return tokens;
}

}  // namespace grammars::es
