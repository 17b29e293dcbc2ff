// Spanish money: one table of currencies with their gender, read by one number reading per
// gender. The verbalizer reads the amount before the currency, so the number words are built
// once per gender and not once per currency.
#include <algorithm>
#include <cctype>
#include <map>

#include "text_processing/grammars/SpanishNumbers.hpp"
#include "text_processing/grammars/SpanishTokens.hpp"

namespace grammars::es {

namespace {

// The hundredth that names the cents.
enum class Minor { centavo, centimo, penique };

// One row of the table. The rows never change after start-up, so a Written can hold a bare pointer
// to its row. Row order matters: when two rows share a form, writtenForms keeps the earlier row,
// so a new row that should win a shared form has to stand above the other.
struct CurrencyName {
  // Split on single spaces by writtenForms, so a form cannot itself contain a space. An empty
  // string yields no symbols, and the currency is then reached through its two names alone, as the
  // plain "peso" is.
  const char* written;  // symbols, codes and abbreviations, separated by spaces
  const char* singular;
  // Spoken with whole amounts other than exactly "1", and after a scale word, even "millón": "1
  // millón de dólares".
  const char* plural;
  // Decides which of the two gender passes of spokenAmounts takes the row, and so whether the
  // number before the name is "una" or "un".
  bool feminine = false;
  // Picks the noun for the hundredths through kMinors; its own gender is independent of the
  // currency's, so "libra" is feminine while its "penique" is masculine.
  Minor minor = Minor::centimo;
};

// Column shorthands for the feminine field, which keep the table rows narrow.
constexpr bool F = true;
constexpr bool M = false;

// ISO 4217 with the Spanish names, the symbols and the local abbreviations. An upper-case
// code is read in lower case too, except where the lower-case code is a word.
const std::vector<CurrencyName> kCurrencies{
    {"€ EUR", "euro", "euros", M, Minor::centimo},
    {"$ USD dls dlls", "dólar", "dólares", M, Minor::centavo},
    // The signs that name the country tell the dollar from the peso written "$".
    {"US$ $US U$S u$s", "dólar estadounidense", "dólares estadounidenses", M, Minor::centavo},
    {"£ GBP", "libra", "libras", F, Minor::penique},
    {"¥ JPY 円", "yen", "yenes", M, Minor::centimo},
    {"CNY RMB 元", "yuan", "yuanes", M, Minor::centimo},
    {"₩ KRW", "won", "wones", M, Minor::centimo},
    {"KPW", "won norcoreano", "wones norcoreanos", M, Minor::centimo},
    {"₡ CRC", "colón", "colones", M, Minor::centimo},
    {"₧ ESP pta ptas pts Pta Ptas Pts", "peseta", "pesetas", F, Minor::centimo},
    {"₹ INR Rs Rs. rs rs.", "rupia", "rupias", F, Minor::centimo},
    {"₽ RUB", "rublo", "rublos", M, Minor::centimo},
    {"₺ TRY", "lira turca", "liras turcas", F, Minor::centimo},
    {"₪ ILS NIS", "séquel", "séqueles", M, Minor::centimo},
    {"₱ PHP", "peso filipino", "pesos filipinos", M, Minor::centavo},
    {"₦ NGN", "naira", "nairas", F, Minor::centimo},
    {"฿ THB", "bat", "bats", M, Minor::centimo},
    {"₫ VND", "dong", "dongs", M, Minor::centimo},
    {"₴ UAH", "grivna", "grivnas", F, Minor::centimo},
    {"₸ KZT", "tenge", "tenges", M, Minor::centimo},
    {"₾ GEL", "lari", "laris", M, Minor::centimo},
    {"₼ AZN", "manat", "manats", M, Minor::centimo},
    {"₭ LAK", "kip", "kips", M, Minor::centimo},
    {"៛ KHR", "riel", "rieles", M, Minor::centimo},
    {"₮ MNT", "tugrik", "tugriks", M, Minor::centimo},
    {"₲ PYG Gs Gs. gs", "guaraní", "guaraníes", M, Minor::centimo},
    {"₵ GHS GH₵", "cedi", "cedis", M, Minor::centimo},
    {"₿ BTC", "bitcoin", "bitcoins", M, Minor::centimo},
    {"৳ BDT", "taka", "takas", M, Minor::centimo},
    {"֏ AMD", "dram", "drams", M, Minor::centimo},
    {"CHF Fr.", "franco suizo", "francos suizos", M, Minor::centimo},
    {"MXN MX$ Mex$", "peso mexicano", "pesos mexicanos", M, Minor::centavo},
    {"ARS AR$", "peso argentino", "pesos argentinos", M, Minor::centavo},
    {"CLP CLP$", "peso chileno", "pesos chilenos", M, Minor::centavo},
    {"COP COL$", "peso colombiano", "pesos colombianos", M, Minor::centavo},
    {"UYU $U", "peso uruguayo", "pesos uruguayos", M, Minor::centavo},
    {"CUP", "peso cubano", "pesos cubanos", M, Minor::centavo},
    {"CUC", "peso cubano convertible", "pesos cubanos convertibles", M, Minor::centavo},
    {"DOP RD$", "peso dominicano", "pesos dominicanos", M, Minor::centavo},
    {"BOB Bs.", "boliviano", "bolivianos", M, Minor::centavo},
    {"BOP", "peso boliviano", "pesos bolivianos", M, Minor::centavo},
    {"VES VEF VED Bs bs", "bolívar", "bolívares", M, Minor::centimo},
    {"PEN S/ S/.", "sol", "soles", M, Minor::centimo},
    {"SVC", "colón salvadoreño", "colones salvadoreños", M, Minor::centavo},
    {"GTQ Q q", "quetzal", "quetzales", M, Minor::centavo},
    {"HNL Lps Lps. lps", "lempira", "lempiras", M, Minor::centavo},
    {"NIO C$", "córdoba", "córdobas", M, Minor::centavo},
    {"PAB B/.", "balboa", "balboas", M, Minor::centavo},
    {"BRL R$", "real", "reales", M, Minor::centavo},
    {"CAD CA$ Can$", "dólar canadiense", "dólares canadienses", M, Minor::centavo},
    {"AUD A$ AU$", "dólar australiano", "dólares australianos", M, Minor::centavo},
    {"NZD NZ$", "dólar neozelandés", "dólares neozelandeses", M, Minor::centavo},
    {"HKD HK$", "dólar de Hong Kong", "dólares de Hong Kong", M, Minor::centavo},
    {"SGD S$", "dólar de Singapur", "dólares de Singapur", M, Minor::centavo},
    {"TWD NT$", "dólar taiwanés", "dólares taiwaneses", M, Minor::centavo},
    {"JMD J$", "dólar jamaicano", "dólares jamaicanos", M, Minor::centavo},
    {"TTD TT$", "dólar de Trinidad y Tobago", "dólares de Trinidad y Tobago", M, Minor::centavo},
    {"BBD", "dólar de Barbados", "dólares de Barbados", M, Minor::centavo},
    {"BSD", "dólar bahameño", "dólares bahameños", M, Minor::centavo},
    {"BZD", "dólar beliceño", "dólares beliceños", M, Minor::centavo},
    {"BMD", "dólar bermudeño", "dólares bermudeños", M, Minor::centavo},
    {"KYD", "dólar de las Islas Caimán", "dólares de las Islas Caimán", M, Minor::centavo},
    {"XCD", "dólar del Caribe Oriental", "dólares del Caribe Oriental", M, Minor::centavo},
    {"GYD", "dólar guyanés", "dólares guyaneses", M, Minor::centavo},
    {"SRD", "dólar surinamés", "dólares surinameses", M, Minor::centavo},
    {"LRD", "dólar liberiano", "dólares liberianos", M, Minor::centavo},
    {"NAD", "dólar namibio", "dólares namibios", M, Minor::centavo},
    {"ZWL", "dólar zimbabuense", "dólares zimbabuenses", M, Minor::centavo},
    {"FJD", "dólar fiyiano", "dólares fiyianos", M, Minor::centavo},
    {"SBD", "dólar de las Islas Salomón", "dólares de las Islas Salomón", M, Minor::centavo},
    {"BND", "dólar de Brunéi", "dólares de Brunéi", M, Minor::centavo},
    {"AWG Afl.", "florín arubeño", "florines arubeños", M, Minor::centimo},
    {"ANG NAf.", "florín antillano", "florines antillanos", M, Minor::centimo},
    {"HTG", "gourde", "gourdes", M, Minor::centimo},
    {"SEK", "corona sueca", "coronas suecas", F, Minor::centimo},
    {"NOK", "corona noruega", "coronas noruegas", F, Minor::centimo},
    {"DKK", "corona danesa", "coronas danesas", F, Minor::centimo},
    {"ISK", "corona islandesa", "coronas islandesas", F, Minor::centimo},
    {"CZK Kč kč", "corona checa", "coronas checas", F, Minor::centimo},
    {"kr kr. Kr Kr.", "corona", "coronas", F, Minor::centimo},
    {"PLN zł", "esloti", "eslotis", M, Minor::centimo},
    {"HUF Ft", "forinto", "forintos", M, Minor::centimo},
    {"RON lei", "leu", "lei", M, Minor::centimo},
    {"MDL", "leu moldavo", "lei moldavos", M, Minor::centimo},
    {"BGN лв", "lev", "levas", M, Minor::centimo},
    {"RSD", "dinar serbio", "dinares serbios", M, Minor::centimo},
    {"MKD", "denar macedonio", "denares macedonios", M, Minor::centimo},
    {"BAM KM", "marco convertible", "marcos convertibles", M, Minor::centimo},
    {"ALL", "lek", "leks", M, Minor::centimo},
    {"HRK", "kuna", "kunas", F, Minor::centimo},
    {"BYN", "rublo bielorruso", "rublos bielorrusos", M, Minor::centimo},
    {"AED Dh dh", "dírham", "dírhams", M, Minor::centimo},
    {"MAD", "dírham marroquí", "dírhams marroquíes", M, Minor::centimo},
    {"SAR ﷼", "riyal saudí", "riyales saudíes", M, Minor::centimo},
    {"QAR", "riyal catarí", "riyales cataríes", M, Minor::centimo},
    {"OMR", "rial omaní", "riales omaníes", M, Minor::centimo},
    {"YER", "rial yemení", "riales yemeníes", M, Minor::centimo},
    {"IRR", "rial iraní", "riales iraníes", M, Minor::centimo},
    {"KWD", "dinar kuwaití", "dinares kuwaitíes", M, Minor::centimo},
    {"BHD", "dinar bareiní", "dinares bareiníes", M, Minor::centimo},
    {"JOD", "dinar jordano", "dinares jordanos", M, Minor::centimo},
    {"IQD", "dinar iraquí", "dinares iraquíes", M, Minor::centimo},
    {"LYD", "dinar libio", "dinares libios", M, Minor::centimo},
    {"DZD", "dinar argelino", "dinares argelinos", M, Minor::centimo},
    {"TND", "dinar tunecino", "dinares tunecinos", M, Minor::centimo},
    {"EGP E£", "libra egipcia", "libras egipcias", F, Minor::centimo},
    {"LBP", "libra libanesa", "libras libanesas", F, Minor::centimo},
    {"SYP", "libra siria", "libras sirias", F, Minor::centimo},
    {"SDG", "libra sudanesa", "libras sudanesas", F, Minor::centimo},
    {"SSP", "libra sursudanesa", "libras sursudanesas", F, Minor::centimo},
    {"FKP", "libra malvinense", "libras malvinenses", F, Minor::penique},
    {"GIP", "libra de Gibraltar", "libras de Gibraltar", F, Minor::penique},
    {"SHP", "libra de Santa Elena", "libras de Santa Elena", F, Minor::penique},
    {"PKR", "rupia pakistaní", "rupias pakistaníes", F, Minor::centimo},
    {"NPR", "rupia nepalí", "rupias nepalíes", F, Minor::centimo},
    {"LKR", "rupia de Sri Lanka", "rupias de Sri Lanka", F, Minor::centimo},
    {"IDR Rp", "rupia indonesia", "rupias indonesias", F, Minor::centimo},
    {"MUR", "rupia mauriciana", "rupias mauricianas", F, Minor::centimo},
    {"SCR", "rupia seychelense", "rupias seychelenses", F, Minor::centimo},
    {"MVR", "rufiya", "rufiyas", F, Minor::centimo},
    {"AFN", "afgani", "afganis", M, Minor::centimo},
    {"BTN Nu.", "ngultrum", "ngultrums", M, Minor::centimo},
    {"MMK", "kiat", "kiats", M, Minor::centimo},
    {"MYR RM", "ringgit", "ringgits", M, Minor::centimo},
    {"MOP", "pataca", "patacas", F, Minor::centimo},
    {"PGK", "kina", "kinas", F, Minor::centimo},
    {"VUV", "vatu", "vatus", M, Minor::centimo},
    {"WST", "tala", "talas", M, Minor::centimo},
    {"TOP", "paanga", "paangas", M, Minor::centimo},
    {"XPF", "franco CFP", "francos CFP", M, Minor::centimo},
    {"XOF XAF FCFA", "franco CFA", "francos CFA", M, Minor::centimo},
    {"KMF", "franco comorense", "francos comorenses", M, Minor::centimo},
    {"DJF", "franco yibutiano", "francos yibutianos", M, Minor::centimo},
    {"GNF", "franco guineano", "francos guineanos", M, Minor::centimo},
    {"RWF", "franco ruandés", "francos ruandeses", M, Minor::centimo},
    {"BIF", "franco burundés", "francos burundeses", M, Minor::centimo},
    {"CDF", "franco congoleño", "francos congoleños", M, Minor::centimo},
    {"ZAR", "rand", "rands", M, Minor::centavo},
    {"KES KSh", "chelín keniano", "chelines kenianos", M, Minor::centimo},
    {"UGX USh", "chelín ugandés", "chelines ugandeses", M, Minor::centimo},
    {"TZS TSh", "chelín tanzano", "chelines tanzanos", M, Minor::centimo},
    {"SOS", "chelín somalí", "chelines somalíes", M, Minor::centimo},
    {"ETB", "bir", "bires", M, Minor::centimo},
    {"ERN", "nakfa", "nakfas", M, Minor::centimo},
    {"AOA Kz", "kuanza", "kuanzas", M, Minor::centimo},
    {"ZMW ZK", "kwacha zambiano", "kwachas zambianos", M, Minor::centimo},
    {"MWK MK", "kwacha malauí", "kwachas malauíes", M, Minor::centimo},
    {"MZN", "metical", "meticales", M, Minor::centavo},
    {"BWP", "pula", "pulas", F, Minor::centimo},
    {"SZL", "lilangeni", "emalangeni", M, Minor::centimo},
    {"LSL", "loti", "malotis", M, Minor::centimo},
    {"MGA", "ariary", "ariarys", M, Minor::centimo},
    {"GMD", "dalasi", "dalasis", M, Minor::centimo},
    {"SLE SLL", "leone", "leones", M, Minor::centimo},
    {"CVE", "escudo caboverdiano", "escudos caboverdianos", M, Minor::centavo},
    {"STN", "dobra", "dobras", F, Minor::centimo},
    {"MRU", "uguiya", "uguiyas", F, Minor::centimo},
    {"UZS", "som uzbeko", "soms uzbekos", M, Minor::centimo},
    {"KGS", "som kirguís", "soms kirguises", M, Minor::centimo},
    {"TJS", "somoni", "somonis", M, Minor::centimo},
    {"TMT", "manat turcomano", "manats turcomanos", M, Minor::centimo},
    {"DEM", "marco alemán", "marcos alemanes", M, Minor::centimo},
    {"FRF", "franco francés", "francos franceses", M, Minor::centimo},
    {"ITL", "lira italiana", "liras italianas", F, Minor::centimo},
    {"PTE", "escudo portugués", "escudos portugueses", M, Minor::centavo},
    {"BEF", "franco belga", "francos belgas", M, Minor::centimo},
    {"LUF", "franco luxemburgués", "francos luxemburgueses", M, Minor::centimo},
    {"NLG", "florín neerlandés", "florines neerlandeses", M, Minor::centimo},
    {"ATS", "chelín austriaco", "chelines austriacos", M, Minor::centimo},
    {"FIM", "marco finlandés", "marcos finlandeses", M, Minor::centimo},
    {"IEP", "libra irlandesa", "libras irlandesas", F, Minor::penique},
    {"CYP", "libra chipriota", "libras chipriotas", F, Minor::centimo},
    {"MTL", "lira maltesa", "liras maltesas", F, Minor::centimo},
    {"EEK", "corona estonia", "coronas estonias", F, Minor::centimo},
    {"SKK", "corona eslovaca", "coronas eslovacas", F, Minor::centimo},
    // A franc of no country said: "fr 1" -> "un franco".
    {"fr fr. FF", "franco", "francos", M, Minor::centimo},
    // A mark of no country said, as the markka and the German mark were abbreviated.
    {"mk", "marco", "marcos", M, Minor::centimo},
    // Read only by their names after an amount ("21 pesos" -> "veintiún pesos").
    {"", "peso", "pesos", M, Minor::centavo},
    {"¢", "centavo", "centavos", M, Minor::centavo},
    {"cts ct cts. ct. cént.", "céntimo", "céntimos", M, Minor::centimo},
    {"p", "penique", "peniques", M, Minor::penique},
};

// Lower-case codes that are words of their own ("top 10", "all", "php 8"): read only in
// capitals, and only after the amount when the capitals are a word too.
const std::vector<std::string> kWordCodes{"ALL", "CUP", "TOP", "PEN", "TRY", "SOS", "MAD", "BOB", "GEL",
                                          "MOP", "NAD", "BAM", "RON", "PHP", "LAK", "MUR",
                                          // "kgs" is kilograms.
                                          "KGS"};
// Forms read after the amount but not before it. The comparison is exact, case included. A
// three-capital code listed here must also be in kWordCodes, because writtenForms lets the
// small-letter copy of other codes stand before the amount without consulting this list. The
// reverse is not required: "TRY" is a word code yet is still read in "TRY 50".
const std::vector<std::string> kNotBefore{"ALL", "TOP", "SOS", "PHP", "CUP",  "MAD", "PEN",   "KM",
                                          "BAM", "¢",   "cts", "ct",  "cts.", "ct.", "cént.", "p"};
// Letters that are as often a word's or a page's: a currency only when glued to the amount
// ("21p").
const std::vector<std::string> kGluedOnly{"p"};

// The quetzal's "Q" only before an amount: apart from it ("Q 50"), or glued to an amount that
// no quarter or model is ("Q50", "q1,50"), since "Q1" is a quarter and "Q5" a car.
const std::vector<std::string> kSpacedBeforeOnly{"Q", "q"};

// What one written form stands for. Several forms point at the same row: "$", "USD", "usd" and
// "dólares" all lead to the dollar and differ in the two flags.
struct Written {
  const CurrencyName* currency;
  // Passed to nameOf, which then lowers the capitals inside a name: "hkd" gives "dólar de hong
  // kong", "HKD" gives "dólar de Hong Kong".
  bool lowerCase;  // written in small letters: the name is spoken in small letters too
  // False for the forms in kNotBefore and for the spelled-out names, which moneyBlock then leaves
  // out of its list of leading symbols.
  bool before;     // may stand before the amount
};

// Exactly three ASCII capitals. "FCFA" and "KM" fail on length, so they get no small-letter copy
// in writtenForms.
bool isCode(const std::string& form) {
  return form.size() == 3 &&
         std::all_of(form.begin(), form.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// Letters with a dollar sign or with a slash and a dot: no word is written so.
bool isSign(const std::string& form) {
  // At least one ASCII capital is needed, so a bare "$" is no sign and neither is "u$s", which is
  // already in small letters. "S/" fails as well, having a slash without the dot, while "S/."
  // passes.
  const bool letters = std::any_of(form.begin(), form.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  return letters && (form.find('$') != std::string::npos || form.find("/.") != std::string::npos);
}

// Exact, byte-for-byte match by linear search; the lists it is given are a few entries long.
bool contains(const std::vector<std::string>& list, const std::string& text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

// Works on its own copy. The cast to unsigned char is required because std::tolower is undefined
// for negative values, which the bytes of "€" or "ó" can be where char is signed. In the default
// "C" locale those bytes come back unchanged, so the UTF-8 sequences stay whole.
std::string lowerAscii(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// "Hong Kong" -> "hong kong", "Emiratos Árabes" -> "emiratos árabes".
std::string lowerName(std::string name) {
  name = lowerAscii(name);
  // The accented capitals take two bytes in UTF-8, which lowerAscii leaves as they are, so they
  // are replaced here as strings.
  for (const auto& [upper, lower] : Pairs{{"Á", "á"}, {"É", "é"}, {"Í", "í"}, {"Ó", "ó"}, {"Ú", "ú"}}) {
    // Searching again from the start terminates because the small letter put in does not contain
    // the capital looked for, so each round removes one occurrence.
    for (auto at = name.find(upper); at != std::string::npos; at = name.find(upper))
      name.replace(at, upper.size(), lower);
  }
  return name;
}

// Every written form of every currency, the first entry winning a form two share.
std::map<std::string, Written> writtenForms() {
  // Keyed by the exact bytes of the form. Everything below goes in with emplace, which leaves an
  // existing key alone, so the order of insertion sets the priority. In the "RON" row "lei" is
  // both a written form and the plural; the written form goes in first, so "lei" keeps its
  // permission to stand before an amount.
  std::map<std::string, Written> forms;
  for (const auto& currency : kCurrencies) {
    std::string written = currency.written;
    for (std::size_t start = 0; start < written.size();) {
      // At the last form find returns npos, which min cuts back to the length. For "€ EUR", 7
      // bytes long, the first round ends at 3 and gives "€"; the second starts at 4, ends at 7 and
      // gives "EUR"; start is then 8 and the loop stops.
      auto end = std::min(written.find(' ', start), written.size());
      const std::string form = written.substr(start, end - start);
      start = end + 1;
      // Needs a small ASCII letter and no capital: "dls" and "kč" are lower, "Pta" is not. A form
      // with no ASCII letters at all, such as "€", counts as not lower, so its name keeps the
      // capitals of the table.
      const bool lower = std::any_of(form.begin(), form.end(), [](char c) { return c >= 'a' && c <= 'z'; }) &&
                         std::none_of(form.begin(), form.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
      forms.emplace(form, Written{&currency, lower, !contains(kNotBefore, form)});
      // The capitals were stored above in either case; what is decided here is whether a
      // small-letter copy joins them. "USD" adds "usd", while "TOP" adds nothing because "top" is
      // a word.
      if (isCode(form) && !contains(kWordCodes, form))
        forms.emplace(lowerAscii(form), Written{&currency, true, true});
      // Signs of letters and a mark ("US$", "Mex$", "S/.") are written in small letters too.
      else if (isSign(form))
        forms.emplace(lowerAscii(form), Written{&currency, true, !contains(kNotBefore, form)});
    }
    // The names themselves, after an amount, so that the number agrees with them.
    for (const std::string name : {currency.singular, currency.plural}) {
      // For a name without capitals, such as "euro", the next insertion has the same key and does
      // nothing. For "dólar de Hong Kong" it adds a second key, whose reading is in small letters
      // as well.
      forms.emplace(name, Written{&currency, false, false});
      forms.emplace(lowerName(name), Written{&currency, true, false});
    }
  }
  return forms;
}

// Gives the name without a leading space; the callers put one in front to part it from the number
// or the scale word.
std::string nameOf(const Written& written, bool plural) {
  const std::string name = plural ? written.currency->plural : written.currency->singular;
  return written.lowerCase ? lowerName(name) : name;
}

struct MinorName {
  Minor minor;
  const char* singular;
  const char* plural;
};
// Needs a row for each value of Minor. spokenAmounts walks this list and picks the currencies that
// match the row, so a currency whose minor unit had no row here would get no reading from it.
const std::vector<MinorName> kMinors{{Minor::centavo, "centavo", "centavos"},
                                     {Minor::centimo, "céntimo", "céntimos"},
                                     {Minor::penique, "penique", "peniques"}};

// Cents: every hundredth is masculine ("un penique", "veintiún céntimos").
Fst cents(const MinorName& minor) {
  // Keys are two digits, "01" to "99", the shape in which moneyBlock writes fractional_part for an
  // amount without a scale word. "00" has no entry, which is why moneyBlock drops zero cents and
  // does not pass them on.
  Pairs hundredths;
  for (int c = 1; c <= 99; ++c)
    hundredths.emplace_back((c < 10 ? "0" : "") + std::to_string(c),
                            cardinalWords(static_cast<unsigned>(c), Form::masculine));
  // The table also holds "01", so both branches accept it. The 0.5 is a cost that makes the
  // unweighted singular win: "01" gives "un centavo", while "21" fits the second branch alone and
  // takes the plural.
  return concat({insert(" "), unionOf({concat({readField("fractional_part", cross("01", "un")),
                                               insert(std::string(" ") + minor.singular)}),
                                       weighted(concat({readField("fractional_part", stringMap(hundredths)),
                                                        insert(std::string(" ") + minor.plural)}),
                                                0.5f)})});
}

// Digits whose last six are zeros, from a million on: the currency follows with "de".
Fst endsInMillions() { return concat({anyByteOf("123456789"), star(digit()), accept("000000")}); }
// The counterpart of endsInMillions: one to six digits, or a longer number with some nonzero digit
// among its last six. A number without leading zeros fits exactly one of the two, so "de" is
// decided without weights: 2000000 takes it ("dos millones de euros") and 1500000 does not.
Fst notInMillions() {
  std::vector<Fst> lastSix;
  // Sorts the last six digits by how many zeros open them, then one nonzero digit, then 5 - zeros
  // free ones, always six in total. The tail 050000 of 1050000 falls under zeros = 1. Six zeros
  // would need a seventh case, and that one belongs to endsInMillions.
  for (int zeros = 0; zeros < 6; ++zeros) {
    lastSix.push_back(concat(
        {repeat(accept("0"), zeros, zeros), anyByteOf("123456789"), repeat(digit(), 5 - zeros, 5 - zeros)}));
  }
  return unionOf({repeat(digit(), 1, 6), concat({plus(digit()), unionOf(lastSix)})});
}

// The amount and the currency of one gender: the number first, so its words are built once.
Fst spokenAmounts(Readings& readings, Form form, const std::map<std::string, Written>& forms) {
  // Built for this gender and shared by the plain and the millions branch below; the currencies
  // are attached behind it as small string maps.
  const Fst& words = readings.words(&cardinalSystem(form));
  const bool feminine = form == Form::feminine;
  // Each gets one entry for each minor unit in use, because the noun of the cents depends on the
  // currency: "£" must lead to "peniques" and "$" to "centavos".
  std::vector<Fst> one, many, millions, centsAlone;
  for (const auto& minor : kMinors) {
    Pairs singular, plural, unnamed;
    for (const auto& [written, w] : forms) {
      // Each form passes this test in one gender pass and one minor round, so it has a single
      // plain reading.
      if (w.currency->feminine != feminine || w.currency->minor != minor.minor) continue;
      // The space in front parts the name from the number, whose words come right before it.
      singular.emplace_back(written, " " + nameOf(w, false));
      plural.emplace_back(written, " " + nameOf(w, true));
      // The field still has to be consumed when the currency goes unspoken, so the form is mapped
      // to nothing.
      unnamed.emplace_back(written, "");
    }
    // No feminine currency in the table has centavos, so the feminine pass leaves that round here
    // and builds no maps from empty lists.
    if (singular.empty()) continue;
    const Fst withCents = optional(cents(minor));
    one.push_back(concat({readField("currency_maj", stringMap(singular)), withCents}));
    many.push_back(concat({readField("currency_maj", stringMap(plural)), withCents}));
    millions.push_back(concat({insert(" de"), readField("currency_maj", stringMap(plural)), withCents}));
    // The cents are required here, unlike in the other three. A bare "0 €" therefore does not fit
    // and is read as a number with the plural.
    centsAlone.push_back(concat({readField("currency_maj", stringMap(unnamed)), cents(minor)}));
  }
  // "1" also fits the second branch, and "0" with cents does too; the 0.5 on the general branches
  // makes the special ones win. "1 £" becomes "una libra" and not a number with "libras", and
  // "0,99 €" does not mention the euros.
  return unionOf(
      {concat({readField("integer_part", cross("1", feminine ? "una" : "un")), unionOf(one)}),
       weighted(concat({readField("integer_part", compose(notInMillions(), words)), unionOf(many)}), 0.5f),
       weighted(concat({readField("integer_part", compose(endsInMillions(), words)), unionOf(millions)}),
                0.5f),
       // No whole units: the cents alone ("0,99 €" is "noventa y nueve céntimos").
       concat({readField("integer_part", drop("0")), unionOf(centsAlone)})});
}

// "3,5 millones de dólares", "5 mil euros": the scale word before the currency.
Fst spokenScaledAmounts(Readings& readings, const std::map<std::string, Written>& forms) {
  // Gender is ignored here because the number counts the scale word, which is masculine: "21
  // millones de libras" takes "veintiún", not "veintiuna".
  Pairs plural;
  for (const auto& [written, w] : forms) plural.emplace_back(written, " " + nameOf(w, true));
  // A whole number stands directly before the scale word and takes the masculine form. With
  // decimals it is followed by "coma", so the form for a number standing alone is used.
  const Fst number =
      unionOf({readField("integer_part", readings.words(&cardinalSystem(Form::masculine))),
               concat({readField("integer_part", readings.words(&cardinalSystem(Form::alone))),
                       insert(" coma "), readField("fractional_part", readings.digitByDigit())})});
  Pairs scales;
  for (const char* word :
       {"millón", "millones", "mil millones", "billón", "billones", "trillón", "trillones"})
    scales.emplace_back(word, std::string(" ") + word + " de");
  // "mil" is kept apart because it joins the currency without "de": "cinco mil euros" against
  // "tres millones de dólares". "mil millones" ends in a noun and belongs with the others.
  const Fst scale =
      unionOf({readField("quantity", cross("mil", " mil")), readField("quantity", stringMap(scales))});
  return concat({number, scale, readField("currency_maj", stringMap(plural))});
}

// The scale words moneyBlock accepts. They must stay the same set as the "mil" and the list in
// spokenScaledAmounts; a word added here alone would be tagged as a quantity that has no reading
// there.
const std::vector<std::string> kScales{"mil",    "millón",   "millones", "mil millones",
                                       "billón", "billones", "trillón",  "trillones"};

}  // namespace

// Turns the written text into the fields currency_maj, integer_part, fractional_part and quantity.
// The currency is passed on as it was written, not as a name, and the readings look it up by that
// same form, so both sides must take their forms from writtenForms.
Fst moneyBlock(Readings& readings) {
  const auto forms = writtenForms();
  std::vector<std::string> before, after;
  // Sorts the forms by where they may stand. "Q" and "q" skip both lists and get their own
  // patterns below. "p" is kept out of the second list because that one allows a space, and out of
  // the first by its before flag.
  for (const auto& [written, w] : forms) {
    if (contains(kSpacedBeforeOnly, written)) continue;
    if (!contains(kGluedOnly, written)) after.push_back(written);
    if (w.before) before.push_back(written);
  }
  const Fst spacedBefore = field("currency_maj", acceptAny(kSpacedBeforeOnly));
  const Fst symbolBefore = field("currency_maj", acceptAny(before));
  const Fst symbolAfter = field("currency_maj", acceptAny(after));
  const Fst gluedAfter = field("currency_maj", acceptAny(kGluedOnly));
  const Fst space = optional(drop(" "));
  const Fst nonZero = anyByteOf("123456789");
  // Two digits from 01 to 99 without 00, matching the keys that cents can read.
  const Fst hundredths = unionOf({concat({nonZero, digit()}), concat({accept("0"), nonZero})});
  // 2,50 and, as written in the Americas, 2.50; a single decimal is tens of cents: "1,5 $".
  const Fst tenths = concat({nonZero, insert("0")});
  // Zero cents are deleted without writing a field, so "5,00 €" is tagged exactly like "5 €" and
  // is read without cents. "1,5" goes through tenths and yields "50".
  const Fst withCents = unionOf({concat({drop(","), field("fractional_part", unionOf({hundredths, tenths}))}),
                                 drop(",00"), drop(",0")});
  // After a point exactly two digits are taken as cents, so "2.50" is two and fifty hundredths
  // while "2.500" cannot be split this way.
  const Fst amount = unionOf(
      {concat({field("integer_part", readings.digits()), optional(withCents)}),
       concat({field("integer_part", plainDigits()), drop("."), field("fractional_part", hundredths)})});
  // "$1,500.00", as written in Mexico after the sign: thousands grouped by commas, the cents
  // after a point.
  const Fst commaGrouped =
      concat({nonZero, repeat(digit(), 0, 2), plus(concat({drop(","), repeat(digit(), 3, 3)}))});
  // As after a comma, zero cents leave no field behind.
  const Fst pointCents = unionOf({concat({drop("."), field("fractional_part", hundredths)}), drop(".00")});
  // "$1,500.00" gives "1", drops the comma, gives "500" and drops ".00", so integer_part is 1500.
  // It does not clash with decimal commas: those take one or two digits after the comma, these
  // groups exactly three, so "$1,50" still means fifty cents. With the sign after the amount,
  // commas are not read as grouping.
  const Fst amountAfterSign =
      unionOf({amount, concat({field("integer_part", commaGrouped), optional(pointCents)})});
  // Glued to the quetzal's sign: two digits or more, or cents.
  const Fst severalDigits = compose(concat({nonZero, plus(anyByteOf("0123456789."))}), readings.digits());
  // The first branch takes "Q50" but not "Q5", since severalDigits wants a nonzero digit and at
  // least one more character. The second admits a single digit when nonzero cents follow, which is
  // how "q1,50" passes.
  const Fst gluedToSpacedSign = unionOf({concat({field("integer_part", severalDigits), optional(withCents)}),
                                         concat({field("integer_part", readings.digits()), drop(","),
                                                 field("fractional_part", unionOf({hundredths, tenths}))})});
  // The decimals are kept as written and not padded to hundredths: "3,5 millones" keeps "5",
  // because it is read after "coma" and not as cents.
  const Fst scaled = concat({field("integer_part", readings.digits()),
                             optional(concat({drop(","), field("fractional_part", plainDigits())})),
                             drop(" "), field("quantity", acceptAny(kScales))});
  // The quetzal's sign needs its space in one pattern and has none in the other, where the
  // stricter amount applies; other leading symbols take the space or leave it. In the last pattern
  // a written "de" is dropped, since spokenScaledAmounts puts it back where the scale word calls
  // for it.
  return block("money",
               unionOf({concat({symbolBefore, space, amountAfterSign}),
                        concat({spacedBefore, drop(" "), amountAfterSign}),
                        concat({spacedBefore, gluedToSpacedSign}), concat({amount, space, symbolAfter}),
                        concat({amount, gluedAfter}), concat({symbolBefore, space, scaled}),
                        concat({scaled, unionOf({drop(" de "), drop(" ")}), symbolAfter})}));
}

// Pairs the tagging with its reading. The tables above are filled during static initialisation, so
// this must not be called from the static initialiser of another source file.
ExtraTokens moneyTokens(Readings& readings) {
  const auto forms = writtenForms();
  // Amounts with a scale word are told apart by their quantity field, which the two gender
  // readings do not consume. The readings copy the names out of the forms, so the local map need
  // not outlive this call.
  const Fst spoken =
      unionOf({spokenAmounts(readings, Form::masculine, forms),
               spokenAmounts(readings, Form::feminine, forms), spokenScaledAmounts(readings, forms)});
  ExtraTokens tokens;
  tokens.classify = tokenOf(moneyBlock(readings));
  tokens.weight = 0.85f;
  // The block name must equal the one moneyBlock writes, or the tagged amounts would find no
  // reading.
  tokens.verbalize = readBlock("money", spoken);
  return tokens;
}

}  // namespace grammars::es
