// Spanish clock times beyond "18:45". The words are written when the time is read, so the
// shared verbalizer only puts the fields in order.
#include "text_processing/grammars/SpanishNumbers.hpp"
#include "text_processing/grammars/SpanishTokens.hpp"

namespace grammars::es {

namespace {

// Hours are feminine: "la una", "las veintiuna".
std::string hourWords(int h) {
  return h == 0 ? "cero" : cardinalWords(static_cast<unsigned>(h), Form::feminine);
}

std::string minuteWords(int m) {
  if (m == 0) return "en punto";
  if (m == 15) return "y cuarto";
  if (m == 30) return "y media";
  return "y " + cardinalWords(static_cast<unsigned>(m));
}

// Hours `first` to `last`, with or without a leading zero, to `spoken`.
Fst hours(int first, int last, const std::function<std::string(int)>& spoken) {
  Pairs pairs;
  for (int h = first; h <= last; ++h) {
    pairs.emplace_back(std::to_string(h), spoken(h));
    if (h < 10) pairs.emplace_back(twoDigits(h), spoken(h));
  }
  return stringMap(pairs);
}

// Two-digit minutes or seconds from `first` on.
Fst sixty(int first, const std::function<std::string(int)>& spoken) {
  Pairs pairs;
  for (int m = first; m <= 59; ++m) pairs.emplace_back(twoDigits(m), spoken(m));
  return stringMap(pairs);
}

Fst hourField(int first, int last) { return field("hours", hours(first, last, hourWords)); }
Fst minuteField() { return field("minutes", sixty(0, minuteWords)); }

// "h", "hs", "hrs" or "horas" after a time: read as nothing, the time says it.
Fst hourMark() {
  return concat(
      {optional(drop(" ")), unionOf({drop("h"), drop("hs"), drop("hrs"), drop("hrs."), drop("horas")})});
}

// Hours and minutes apart by a colon or, as often written in Spain, a dot.
Fst clockMark() { return unionOf({drop(":"), drop(".")}); }

Fst timeBlock(const Fst& inner) { return tokenOf(block("time", inner)); }

// 18.45, 9.30 h, 18:45 h, 24:00 and 08h10m.
Fst clockTimes() {
  const Fst dotted = concat({hourField(0, 24), drop("."), minuteField(), optional(hourMark())});
  const Fst colon =
      unionOf({concat({hourField(0, 24), drop(":"), minuteField(), hourMark()}),
               concat({field("hours", cross("24", "veinticuatro")), drop(":"), minuteField()})});
  const Fst compact = concat({hourField(0, 24), drop("h"), minuteField(), optional(drop("m"))});
  return timeBlock(unionOf({dotted, colon, compact}));
}

Fst zoneField();

// "N horas", "una hora": an hour counted, as a time with seconds or an "h" reads it.
Fst countedHours(const Fst& written) {
  return compose(written, hours(0, 24, [](int h) {
                   return h == 1 ? std::string("una hora") : hourWords(h) + " horas";
                 }));
}

// 7:15:20 -> "siete horas quince minutos y veinte segundos", also written 7h15m20s; a zone may
// follow.
Fst withSeconds() {
  const auto counted = [](int n, const char* one, const char* many) {
    return n == 1 ? std::string("un ") + one
                  : cardinalWords(static_cast<unsigned>(n), Form::masculine) + " " + many;
  };
  const Fst hoursCounted = countedHours(star(digit()));
  const Fst minutes = unionOf(
      {drop("00"), field("minutes", sixty(1, [&](int m) { return counted(m, "minuto", "minutos"); }))});
  const Fst seconds =
      unionOf({drop("00"),
               field("seconds", sixty(1, [&](int s) { return "y " + counted(s, "segundo", "segundos"); }))});
  return timeBlock(concat(
      {unionOf({concat({field("hours", hoursCounted), drop(":"), minutes, drop(":"), seconds}),
                concat({field("hours", hoursCounted), drop("h"), minutes, drop("m"), seconds, drop("s")})}),
       optional(concat({drop(" "), zoneField()}))}));
}

// An hour with its "h" and nothing after, as timetables write it: "01 h" -> "una hora", "10 h
// utc+1" -> "diez horas u t c más uno". Without a zone only with the leading zero, since "3 h"
// is a measure.
Fst countedHour() {
  const Fst mark = concat({optional(drop(" ")), unionOf({drop("h"), drop("hs"), drop("hrs")})});
  const Fst leadingZero = concat({accept("0"), digit()});
  return timeBlock(
      unionOf({concat({field("hours", countedHours(leadingZero)), mark}),
               concat({field("hours", countedHours(star(digit()))), mark, drop(" "), zoneField()})}));
}

const std::vector<std::string> kMorning{"a. m.", "a.m.", "am",    "AM",  "A.M.", "a. m",
                                        "a.m",   "a m",  "A. M.", "A M", "A.M",  "A. M"};
const std::vector<std::string> kAfternoon{"p. m.", "p.m.", "pm",    "PM",  "P.M.", "p. m",
                                          "p.m",   "p m",  "P. M.", "P M", "P.M",  "P. M"};

// A zone's letters with a dot after each, run together or spaced: "G.M.T.", "G. M. T.".
std::vector<std::string> dottedForms(const std::string& zone) {
  std::string dotted, spaced;
  for (char c : zone) {
    dotted += std::string(1, c) + ".";
    spaced += std::string(spaced.empty() ? "" : " ") + c + ".";
  }
  return {dotted, spaced};
}

// An offset after a zone, with "más" or "menos": "+2", "-05:30", "+0100", and whole hours apart
// from the zone ("utc +1").
Fst zoneOffset() {
  const Fst sign = unionOf({cross("+", " más "), cross("-", " menos "), cross("−", " menos ")});
  const Fst offsetHours = hours(0, 14, [](int h) { return cardinalWords(static_cast<unsigned>(h)); });
  const Fst offsetMinutes = sixty(1, [](int m) { return " " + cardinalWords(static_cast<unsigned>(m)); });
  const Fst glued = concat(
      {sign, offsetHours, optional(concat({optional(drop(":")), unionOf({drop("00"), offsetMinutes})}))});
  // Apart from the zone only whole hours: "CET -12:00" is more likely a range to a time.
  return unionOf({glued, concat({drop(" "), sign, offsetHours})});
}

// The zones of the Spanish-speaking countries have Spanish names; the others are spelled.
const Pairs kNamedZones{{"ART", "hora de Argentina"},
                        {"BOT", "hora de Bolivia"},
                        {"CLT", "hora de Chile"},
                        {"CLST", "hora de verano de Chile"},
                        {"COT", "hora de Colombia"},
                        {"ECT", "hora de Ecuador"},
                        {"PET", "hora de Perú"},
                        {"PYT", "hora de Paraguay"},
                        {"PYST", "hora de verano de Paraguay"},
                        {"UYT", "hora de Uruguay"},
                        {"VET", "hora de Venezuela"}};

std::string zoneName(const std::string& zone) {
  for (const auto& [written, name] : kNamedZones) {
    if (written == zone) return name;
  }
  return {};
}

// A zone's letters spelled, in the case they are written: "utc" -> "u t c".
std::string spelledZone(const std::string& zone) {
  std::string spelled;
  for (char c : zone) spelled += std::string(spelled.empty() ? "" : " ") + c;
  return spelled;
}

// Zone letters by name or spelled out, the offset with "más" or "menos": "utc-5" -> "u t c
// menos cinco", "pyt" -> "hora de Paraguay".
Fst zoneField() {
  Pairs zones;
  for (const char* zone :
       {"UTC", "GMT", "CET", "CEST", "WET",  "WEST", "EET", "EEST", "EST", "EDT", "CST",  "CDT", "MST",
        "MDT", "PST", "PDT", "AKST", "HST",  "AST",  "ADT", "NST",  "ART", "CLT", "CLST", "COT", "PET",
        "BRT", "VET", "BOT", "UYT",  "PYT",  "PYST", "ECT", "GFT",  "SRT", "GYT", "FKT",  "MSK", "JST",
        "KST", "HKT", "SGT", "IST",  "AEST", "NZST", "WAT", "CAT",  "EAT", "Z"}) {
    const std::string upper = zone, name = zoneName(zone);
    std::string lower = upper;
    for (char& c : lower) c = static_cast<char>(c - 'A' + 'a');
    const std::string spelled = name.empty() ? spelledZone(upper) : name;
    zones.emplace_back(upper, spelled);
    if (upper.size() > 1) {
      for (const auto& dotted : dottedForms(upper)) zones.emplace_back(dotted, spelled);
      const std::string lowerSpelled = name.empty() ? spelledZone(lower) : name;
      zones.emplace_back(lower, lowerSpelled);
      for (const auto& dotted : dottedForms(lower)) zones.emplace_back(dotted, lowerSpelled);
    }
  }
  return field("zone", concat({stringMap(zones), optional(zoneOffset())}));
}

// A.m. and p.m. are spoken as the part of the day the hour falls in: "9:00 p. m." -> "nueve en
// punto de la noche", "3 pm" -> "tres de la tarde"; a zone may follow ("10 a. m. GMT").
Fst withPartOfDay() {
  std::vector<Fst> times;
  for (int h = 1; h <= 12; ++h) {
    for (const bool afternoon : {false, true}) {
      const std::string part = !afternoon ? (h == 12 ? "de la noche" : "de la mañana")
                                          : (h == 12 || h < 8 ? "de la tarde" : "de la noche");
      Pairs suffixes;
      for (const auto& written : afternoon ? kAfternoon : kMorning) suffixes.emplace_back(written, part);
      times.push_back(
          concat({field("hours", hours(h, h, hourWords)), optional(concat({clockMark(), minuteField()})),
                  optional(drop(" ")), field("suffix", stringMap(suffixes))}));
    }
  }
  return timeBlock(concat({unionOf(times), optional(concat({drop(" "), zoneField()}))}));
}

// "a las 12 m." is noon, "doce del mediodía": the "m." of the meridian only after "las", as
// "12 m." alone is twelve metres.
Fst noon() {
  const Fst time = timeBlock(concat(
      {field("hours", hours(12, 12, hourWords)), optional(concat({clockMark(), minuteField()})),
       optional(drop(" ")), field("suffix", stringMap({{"m.", "del mediodía"}, {"M.", "del mediodía"}}))}));
  return concat({nameToken(acceptAny({"las", "Las"})), drop(" "), time});
}

// A full hour before a zone is the hour alone: "18:00 utc-5" -> "dieciocho u t c menos cinco".
Fst withZone() {
  const Fst clock = concat(
      {hourField(0, 24),
       optional(concat({clockMark(), unionOf({drop("00"), field("minutes", sixty(1, minuteWords))})}))});
  return timeBlock(concat({clock, drop(" "), zoneField()}));
}

// A zone without a clock, "hora GMT", spelled as after one, with its offset too ("14 h
// GMT+2" -> "catorce horas G M T más dos"); only in capitals, and only the zones that are no
// common acronym or word ("ART", "CAT", "SRT", "WEST" are left).
Fst zoneAlone() {
  Pairs zones;
  for (const char* zone :
       {"UTC", "GMT",  "CET", "CEST", "EET",  "EEST", "EST", "EDT", "CDT", "MDT", "PST",  "PDT",  "AKST",
        "CLT", "CLST", "UYT", "PYT",  "PYST", "VET",  "BRT", "JST", "HKT", "SGT", "AEST", "NZST", "MSK"}) {
    const std::string name = zoneName(zone);
    const std::string spoken = name.empty() ? spelledZone(zone) : name;
    zones.emplace_back(zone, spoken);
    for (const auto& dotted : dottedForms(zone)) zones.emplace_back(dotted, spoken);
  }
  // "la hora PYT" is "la hora de Paraguay", not "hora" twice.
  Pairs afterHora;
  for (const auto& [zone, name] : kNamedZones) {
    for (const char* hora : {"hora", "Hora"})
      afterHora.emplace_back(std::string(hora) + " " + zone, std::string(hora) + name.substr(4));
  }
  return unionOf({nameToken(concat({stringMap(zones), optional(zoneOffset())})),
                  nameToken(concat({stringMap(afterHora), optional(zoneOffset())}))});
}

}  // namespace

std::vector<ExtraTokens> timeTokens() {
  return {{clockTimes(), 0.8f}, {withSeconds(), 0.8f}, {withPartOfDay(), 0.8f}, {noon(), 0.7f},
          {withZone(), 0.8f},   {zoneAlone(), 1.0f},   {countedHour(), 0.8f}};
}

}  // namespace grammars::es
