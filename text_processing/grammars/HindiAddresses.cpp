// Hindi house numbers, lettered numbers and spelled addresses.
#include "text_processing/grammars/HindiTokens.hpp"

namespace grammars::hi {

// "मकान नं. 12/3", "फ्लैट नंबर 4-5": house numbers, the slash or hyphen read as a word.
Fst houseNumbers() {
  const Fst label = nameToken(stringMap({{"मकान नं.", "मकान नंबर"},
                                         {"मकान नंबर", "मकान नंबर"},
                                         {"मकान", "मकान"},
                                         {"नं.", "नंबर"},
                                         {"फ्लैट", "फ्लैट"},
                                         {"ब्लॉक", "ब्लॉक"},
                                         {"फ़्लैट", "फ़्लैट"},
                                         {"फ्लैट नं.", "फ्लैट नंबर"},
                                         {"फ्लैट नंबर", "फ्लैट नंबर"},
                                         {"प्लॉट", "प्लॉट"},
                                         {"प्लॉट नं.", "प्लॉट नंबर"},
                                         {"प्लॉट नंबर", "प्लॉट नंबर"},
                                         {"हाउस नंबर", "हाउस नंबर"},
                                         {"क्वार्टर", "क्वार्टर"},
                                         {"H.No.", "हाउस नंबर"},
                                         {"#", "नंबर"}}));
  Pairs letters;
  for (char c = 'A'; c <= 'Z'; ++c)
    letters.emplace_back(std::string(1, c), kLetterNames[static_cast<std::size_t>(c - 'A')]);
  const Fst part = unionOf({cardinalToken(wholeDigits(1, 5)), nameToken(stringMap(letters))});
  // A letter after a hyphen is the number's own ("12-A" is बारह ए).
  const Fst mark = unionOf({concat({drop("/"), nameOf("स्लैश"), part}),
                            concat({drop("-"), nameOf("डैश"), cardinalToken(wholeDigits(1, 5))})});
  // "32A/5": the number may carry its letter.
  const Fst number = concat({cardinalToken(wholeDigits(1, 5)), optional(nameToken(stringMap(letters)))});
  // "A-32": a block letter first.
  const Fst first = unionOf({number, nameToken(stringMap(letters))});
  return unionOf({concat({label, space(), first, star(mark)}),
                  concat({label, space(), cardinalToken(wholeDigits(1, 5)), optional(drop("-")),
                          nameToken(stringMap(letters))})});
}

// "32A", "114B", "32-A": a number with a capital letter glued or hyphened after it, the letter
// named in Hindi.
Fst lettered() {
  Pairs letters;
  for (char c = 'A'; c <= 'Z'; ++c)
    letters.emplace_back(std::string(1, c), kLetterNames[static_cast<std::size_t>(c - 'A')]);
  return concat({cardinalToken(wholeDigits(1, 4)), optional(drop("-")), nameToken(stringMap(letters))});
}

// ---- Addresses ----------------------------------------------------------------------------------

namespace {

// Letters named one by one, digits too, and the marks of an address.
Fst spelled(const Pairs& marks) {
  Pairs pieces = marks;
  for (int d = 0; d <= 9; ++d)
    pieces.emplace_back(std::to_string(d), kBelowHundred[static_cast<std::size_t>(d)]);
  for (char c = 'a'; c <= 'z'; ++c) {
    pieces.emplace_back(std::string(1, c), kLetterNames[static_cast<std::size_t>(c - 'a')]);
    pieces.emplace_back(std::string(1, static_cast<char>(c - 'a' + 'A')),
                        kLetterNames[static_cast<std::size_t>(c - 'a')]);
  }
  const Fst piece = stringMap(pieces);
  return concat({piece, star(concat({insert(" "), piece}))});
}

}  // namespace

// Bare domains ("wikipedia.org"), IPv4 addresses ("10.1.2.3"), file names ("notes.txt") and
// paths ("/usr/bin", "C:\Windows"), letters spelled, each mark named.
std::vector<ExtraTokens> addresses() {
  const Fst dot = cross(".", " डॉट ");
  const Fst name = spelled({{"-", "डैश"}, {"_", "अंडरस्कोर"}});
  // Each in small letters and in capitals ("WWW.SITE.COM").
  Pairs tlds{{"com", "कॉम"},   {"org", "ऑर्ग"}, {"net", "नेट"},      {"in", "इन"},   {"gov", "गव"},
             {"info", "इन्फ़ो"}, {"co", "को"},   {"edu", "ई डी यू"},  {"io", "आई ओ"}, {"uk", "यू के"},
             {"us", "यू एस"},   {"ac", "ए सी"}, {"nic", "एन आई सी"}};
  for (std::size_t i = 0, n = tlds.size(); i < n; ++i) {
    std::string capitals = tlds[i].first;
    for (char& c : capitals) c = static_cast<char>(c - 'a' + 'A');
    tlds.emplace_back(capitals, tlds[i].second);
  }
  const Fst tld = stringMap(tlds);
  const Fst domain = concat({name, star(concat({dot, name})), dot, tld});
  const Fst octet = compose(repeat(digit(), 1, 3), digitByDigit(1, 3));
  const Fst ip = concat({octet, repeat(concat({dot, octet}), 3, 3)});
  const Fst extension =
      compose(acceptAny({"txt", "pdf",  "doc", "docx", "xls", "xlsx", "ppt",  "pptx", "jpg", "jpeg",
                         "png", "gif",  "mp3", "mp4",  "zip", "csv",  "html", "htm",  "exe", "py",
                         "cpp", "java", "js",  "json", "xml", "apk",  "wav",  "avi",  "mkv", "md",
                         "log", "ini",  "cfg", "sh",   "bat", "odt",  "rar",  "svg"}),
              spelled({}));
  const Fst file = concat({name, dot, extension});
  const Fst segment = spelled({{"-", "डैश"}, {"_", "अंडरस्कोर"}, {".", "डॉट"}});
  const Fst slash = cross("/", "स्लैश");
  const Fst unixPath =
      concat({slash, insert(" "), segment, star(concat({insert(" "), slash, insert(" "), segment})),
              optional(concat({insert(" "), slash}))});
  const Fst backslash = cross("\\", "बैकवर्ड स्लैश");
  const Fst windowsPath = concat({spelled({}), cross(":", " कोलन "), backslash,
                                  star(concat({insert(" "), segment, insert(" "), backslash})),
                                  optional(concat({insert(" "), segment}))});
  // Web addresses are spelled like bare domains; their slashes are forward slashes.
  const Fst forward = cross("/", "फॉरवर्ड स्लैश");
  const Fst protocol = concat({stringMap({{"http://", "एच टी टी पी"}, {"https://", "एच टी टी पी एस"}}),
                               insert(" कोलन फॉरवर्ड स्लैश फॉरवर्ड स्लैश ")});
  const Fst www = unionOf({cross("www.", "डब्ल्यू डब्ल्यू डब्ल्यू डॉट "), cross("WWW.", "डब्ल्यू डब्ल्यू डब्ल्यू डॉट ")});
  const Fst webSegment =
      spelled({{"-", "डैश"}, {"_", "अंडरस्कोर"}, {".", "डॉट"}, {"?", "प्रश्नचिह्न"}, {"=", "बराबर"}, {"&", "एंड"}});
  const Fst webPath = plus(concat({insert(" "), forward, optional(concat({insert(" "), webSegment}))}));
  const Fst port = concat({cross(":", " कोलन "), compose(repeat(digit(), 1, 5), digitByDigit(1, 5))});
  const Fst url =
      concat({unionOf({concat({protocol, optional(www)}), www}), domain, optional(port), optional(webPath)});
  // Costlier than the electronic class, which reads e-mail addresses.
  return {{nameToken(concat({domain, optional(webPath)})), 5.0f},
          {nameToken(url), 0.8f},
          {nameToken(ip), 0.8f},
          {nameToken(file), 0.85f},
          {nameToken(unionOf({unixPath, windowsPath})), 0.85f}};
}

}  // namespace grammars::hi
