// Spanish handles and bare domains, IP addresses, local telephone numbers, math, codes with a
// hyphen and abbreviated weekdays before a date.
#include "text_processing/grammars/Classes.hpp"
#include "text_processing/grammars/ExtraTokens.hpp"
#include "text_processing/grammars/SpanishNumbers.hpp"
#include "text_processing/grammars/SpanishTokens.hpp"

namespace grammars::es {

namespace {

const char* kSmallLetters = "abcdefghijklmnopqrstuvwxyz";
const char* kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

std::string symbolWord(const Language& language, const std::string& symbol) {
  for (const auto& [written, spoken] : language.symbols) {
    if (written == symbol) return spoken;
  }
  return symbol;
}

// Letters run together as a word, digits and the marks in `marks` each read on their own.
Fst addressReading(const Language& language, const std::string& marks) {
  Pairs pieces;
  for (int d = 0; d < 10; ++d)
    pieces.emplace_back(std::to_string(d), language.digits[static_cast<std::size_t>(d)]);
  for (char mark : marks)
    pieces.emplace_back(std::string(1, mark), symbolWord(language, std::string(1, mark)));
  const Fst piece = weighted(unionOf({plus(anyByteOf(kLetters)), stringMap(pieces)}), 0.1f);
  return concat({piece, star(concat({insert(" "), piece}))});
}

// "@maria22" -> "arroba maria dos dos"; "tienda.mx" -> "tienda punto mx" for the usual
// top-level domains.
std::vector<ExtraTokens> addressTokens(const Language& language) {
  const Fst dot = cross(".", " " + symbolWord(language, ".") + " ");
  // A dot inside a handle is read, a dot after it ends the sentence.
  const Fst run = addressReading(language, "_");
  const Fst handle = nameToken(concat({cross("@", language.at + " "), run, star(concat({dot, run}))}));
  const Fst label = addressReading(language, "-");
  const Fst domains =
      acceptAny({"com", "es",   "mx", "org", "net", "ar", "co", "cl", "pe", "ve",  "ec",  "uy",  "py",
                 "bo",  "cr",   "gt", "hn",  "sv",  "ni", "pa", "do", "cu", "pr",  "edu", "gov", "gob",
                 "io",  "info", "eu", "us",  "uk",  "de", "fr", "it", "pt", "app", "dev", "tv",  "me"});
  const Fst bare = concat({label, star(concat({dot, label})), dot, domains});
  const Fst path =
      field("path", concat({cross("/", symbolWord(language, "/")),
                            optional(concat({insert(" "), addressReading(language, "/._-|^~=?&%#")}))}));
  const Fst site = tokenOf(block("electronic", concat({field("domain", bare), optional(path)})));
  return {{handle, 0.85f}, {site, 0.85f}};
}

// "192.168.1.1": each part a cardinal, "punto" between, also with a prefix length
// ("10.0.0.0/8") or a port ("10.0.0.1:8080"). Parts with leading zeros are left: "2.000.000.000"
// is a number.
Fst ipAddress() {
  Pairs parts;
  for (int n = 0; n <= 255; ++n)
    parts.emplace_back(std::to_string(n), cardinalWords(static_cast<unsigned>(n)));
  const Fst part = stringMap(parts);
  Pairs prefixes;
  for (int n = 0; n <= 32; ++n)
    prefixes.emplace_back(std::to_string(n), cardinalWords(static_cast<unsigned>(n)));
  const Fst port = numberWords(cardinalSystem(Form::alone), 5);
  const Fst suffix = optional(unionOf(
      {concat({cross("/", " barra "), stringMap(prefixes)}), concat({cross(":", " dos puntos "), port})}));
  return nameToken(concat({part, repeat(concat({cross(".", " punto "), part}), 3, 3), suffix}));
}

// "ip" is spelled as the abbreviation it is, and an address named so is read as it is typed,
// digit by digit: "la ip es 10.0.0.1" -> "la i p es uno cero punto cero punto cero punto uno".
Fst ipNamed(const Language& language) {
  const Fst spelled = stringMap({{"ip", "i p"}, {"IP", "I P"}, {"Ip", "I p"}});
  const Fst part = digitNames(language.digits, " ", 1, 3);
  const Fst address = concat({part, repeat(concat({cross(".", " punto "), part}), 3, 3)});
  const Fst verb = optional(concat({cross(" ", " "), acceptAny({"es", "era", "será"})}));
  return unionOf({nameToken(spelled), concat({nameToken(concat({spelled, verb, optional(accept(":"))})),
                                              drop(" "), nameToken(address)})});
}

// "1.2.3", "10.0.0.256", "2.0": numbers joined by dots that group no thousands, each read as a
// cardinal with "punto" between, as a version or an address is spoken. The parts before the
// first short one have three digits, so "1.234.567" stays a number; two parts only with one
// digit after the dot, so "18.45" stays a time.
Fst dottedNumbers() {
  const Fst part = compose(unionOf({accept("0"), concat({anyByteOf("123456789"), repeat(digit(), 0, 2)})}),
                           numberWords(cardinalSystem(Form::alone), 3));
  const Fst shortPart = compose(unionOf({digit(), concat({anyByteOf("123456789"), digit()})}),
                                numberWords(cardinalSystem(Form::alone), 2));
  const Fst longPart = compose(concat({anyByteOf("123456789"), repeat(digit(), 2, 2)}),
                               numberWords(cardinalSystem(Form::alone), 3));
  const Fst dot = cross(".", " punto ");
  std::vector<Fst> layouts{
      concat({part, dot, compose(digit(), numberWords(cardinalSystem(Form::alone), 1))})};
  for (int parts = 3; parts <= 6; ++parts) {
    for (int firstShort = 1; firstShort < parts; ++firstShort) {
      Fst number = part;
      for (int i = 1; i < parts; ++i)
        append(number, concat({dot, i < firstShort ? longPart : i == firstShort ? shortPart : part}));
      layouts.push_back(number);
    }
  }
  return nameToken(unionOf(layouts));
}

// "5555-1234" and "555-1234" are local telephone numbers, not ranges, unless both halves look
// like years ("1990-2000") or round quantities ("150-1200").
Fst localTelephone(const Language& language) {
  const Fst d = digit();
  const Fst nonZero = anyByteOf("123456789");
  const Fst notYear = unionOf(
      {concat({anyByteOf("03456789"), repeat(d, 3, 3)}), concat({accept("2"), nonZero, repeat(d, 2, 2)})});
  const Fst four = repeat(d, 4, 4);
  const Fst eight = unionOf({concat({notYear, accept("-"), four}), concat({four, accept("-"), notYear})});
  const Fst notRound = unionOf({concat({d, d, nonZero}), concat({d, nonZero, accept("0")})});
  const Fst seven = concat({nonZero, d, nonZero, accept("-"), d, notRound});
  const Fst hyphen = cross("-", " ");
  const auto digits = [&](int n) { return digitNames(language.digits, " ", n, n); };
  return nameToken(unionOf({compose(eight, concat({digits(4), hyphen, digits(4)})),
                            compose(seven, concat({digits(3), hyphen, digits(4)}))}));
}

// "+34612345678", "(+34) 612 345 678", "+1 (555) 123-4567", "0034 912 345 678": a country code
// the shared telephone layouts do not read, every digit read on its own. The "00" of a call
// abroad only before a grouped number, as "0034" alone may be anything.
Fst internationalTelephone(const Language& language) {
  const Fst digits = digitNames(language.digits, " ", 1, 8);
  const Fst code =
      concat({cross("+", symbolWord(language, "+") + " "), digitNames(language.digits, " ", 1, 3)});
  const Fst abroad = compose(concat({accept("00"), anyByteOf("123456789"), repeat(digit(), 0, 2)}),
                             digitNames(language.digits, " ", 3, 5));
  const Fst group = unionOf({digits, concat({drop("("), digits, drop(")")})});
  const Fst gap = concat({unionOf({drop(" "), drop("-"), drop(".")}), insert(" ")});
  const Fst codes = unionOf({code, concat({drop("("), code, drop(")")})});
  // The rest of the number unbroken, glued to the code or apart from it: "+58 4121234567".
  const Fst unbroken = concat({codes, optional(unionOf({drop(" "), drop("-")})), insert(" "),
                               digitNames(language.digits, " ", 5, 12)});
  return nameToken(
      unionOf({unbroken, concat({unionOf({codes, abroad}), gap, group, plus(concat({gap, group}))})}));
}

// "1-800-FLORES", "1-800-go-u-haul", "0-800-hermano": digits read one by one, the letters kept
// as written. Words in small letters only after two groups of digits, as "covid-19" and "4-b"
// are codes.
Fst lettersInTelephone(const Language& language) {
  const Fst digits = digitNames(language.digits, " ", 1, 4);
  const Fst letters = repeat(anyByteOf("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), 2, 10);
  const Fst small = unionOf({anyByteOf(kSmallLetters), acceptAny({"á", "é", "í", "ó", "ú", "ñ", "ü"})});
  const Fst word = repeat(small, 1, 12);
  const Fst hyphen = cross("-", " ");
  const Fst capitals = concat(
      {digits, hyphen, unionOf({digits, letters}), plus(concat({hyphen, unionOf({digits, letters})}))});
  const Fst words = concat({digits, plus(concat({hyphen, digits})), hyphen, word,
                            star(concat({hyphen, unionOf({digits, word})}))});
  return nameToken(unionOf({capitals, words}));
}

// "2 + 2 = 4", "3 × 4", "10 ÷ 2 ≠ 4".
Fst math(Readings& readings) {
  const Fst number = compose(readings.digits(), numberWords(readings.language().cardinal, 6));
  const Pairs operators{{"+", "más"},
                        {"×", "por"},
                        {"x", "por"},
                        {"·", "por"},
                        {"÷", "entre"},
                        {"=", "igual a"},
                        {"≠", "distinto de"},
                        {"<", "menor que"},
                        {">", "mayor que"},
                        {"≤", "menor o igual que"},
                        {"≥", "mayor o igual que"},
                        {"±", "más menos"},
                        {"−", "menos"}};
  const Fst op = concat({drop(" "), insert(" "), stringMap(operators), drop(" "), insert(" ")});
  const Fst minus = concat({drop(" "), cross("-", " menos "), drop(" ")});
  const Fst equals = concat({drop(" "), cross("=", " igual a "), drop(" ")});
  return nameToken(unionOf(
      {concat({number, plus(concat({op, number}))}), concat({number, minus, number, equals, number})}));
}

// "covid-19" -> "covid diecinueve", "4-b" -> "cuatro b".
Fst hyphenCodes(Readings& readings) {
  const Fst number = compose(concat({anyByteOf("123456789"), repeat(digit(), 0, 3)}), readings.words());
  const Fst letters = plus(anyByteOf(kSmallLetters));
  return nameToken(unionOf(
      {concat({letters, cross("-", " "), number}), concat({number, cross("-", " "), anyByteOf(kLetters)})}));
}

// "lun. 3 de mayo" -> "lunes tres de mayo": a weekday is abbreviated only before a date.
Fst weekdayBeforeDate(Readings& readings) {
  const Language& language = readings.language();
  Pairs weekdays;
  for (const auto& [written, spoken] :
       Pairs{{"lun", "lunes"},   {"mar", "martes"},  {"mié", "miércoles"},   {"mie", "miércoles"},
             {"jue", "jueves"},  {"vie", "viernes"}, {"sáb", "sábado"},      {"sab", "sábado"},
             {"dom", "domingo"}, {"lu", "lunes"},    {"ma", "martes"},       {"mi", "miércoles"},
             {"ju", "jueves"},   {"vi", "viernes"},  {"sá", "sábado"},       {"sa", "sábado"},
             {"do", "domingo"},  {"mart", "martes"}, {"miérc", "miércoles"}, {"mierc", "miércoles"},
             {"juev", "jueves"}, {"vier", "viernes"}}) {
    std::string capital = written;
    capital[0] = static_cast<char>(capital[0] - 'a' + 'A');
    for (const auto& form : {written, capital}) {
      weekdays.emplace_back(form + ".", spoken);
      weekdays.emplace_back(form + ",", spoken + ",");
      // Without a mark too ("vie 10 de mayo"), where the abbreviation is no word ("mar", "mi").
      if (written.size() > 2 && written != "mar" && written != "mart") weekdays.emplace_back(form, spoken);
    }
  }
  Pairs days;
  for (int d = 1; d <= 31; ++d) days.emplace_back(std::to_string(d), language.day(d));
  return concat({nameToken(stringMap(weekdays)), drop(" "),
                 unionOf({tokenOf(dateBlock(language, language.day)), nameToken(stringMap(days))})});
}

}  // namespace

std::vector<ExtraTokens> otherTokens(Readings& readings) {
  const Language& language = readings.language();
  std::vector<ExtraTokens> tokens = addressTokens(language);
  tokens.push_back({ipAddress(), 0.8f});
  tokens.push_back({ipNamed(language), 0.75f});
  tokens.push_back({dottedNumbers(), 0.9f});
  tokens.push_back({localTelephone(language), 0.85f});
  tokens.push_back({internationalTelephone(language), 0.75f});
  tokens.push_back({lettersInTelephone(language), 0.85f});
  tokens.push_back({math(readings), 0.9f});
  tokens.push_back({hyphenCodes(readings), 1.2f});
  tokens.push_back({weekdayBeforeDate(readings), 0.7f});
  return tokens;
}

}  // namespace grammars::es
