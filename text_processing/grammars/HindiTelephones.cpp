// Hindi telephone numbers, PIN and ZIP codes, read digit by digit.
#include "text_processing/grammars/HindiTokens.hpp"

namespace grammars::hi {

namespace {

const std::vector<std::string> kPlaces{
    // States and union territories.
    "उत्तर प्रदेश", "बिहार", "महाराष्ट्र", "राजस्थान", "मध्य प्रदेश", "गुजरात", "कर्नाटक", "तमिलनाडु", "तमिल नाडु", "केरल",
    "पंजाब", "हरियाणा", "झारखंड", "छत्तीसगढ़", "ओडिशा", "उड़ीसा", "असम", "उत्तराखंड", "हिमाचल प्रदेश", "तेलंगाना",
    "आंध्र प्रदेश", "पश्चिम बंगाल", "गोवा", "सिक्किम", "मणिपुर", "मेघालय", "मिज़ोरम", "नागालैंड", "त्रिपुरा", "अरुणाचल प्रदेश",
    "दिल्ली", "जम्मू", "कश्मीर", "लद्दाख", "पुडुचेरी", "चंडीगढ़",
    // Cities.
    "नई दिल्ली", "मुंबई", "कोलकाता", "चेन्नई", "बेंगलुरु", "बेंगलूरु", "बैंगलोर", "हैदराबाद", "अहमदाबाद", "पुणे", "जयपुर",
    "लखनऊ", "कानपुर", "नागपुर", "इंदौर", "भोपाल", "पटना", "वडोदरा", "लुधियाना", "आगरा", "नासिक", "वाराणसी", "मेरठ",
    "राजकोट", "श्रीनगर", "अमृतसर", "इलाहाबाद", "प्रयागराज", "रांची", "रायपुर", "गुवाहाटी", "देहरादून", "शिमला",
    "भुवनेश्वर", "कटक", "मैसूर", "कोच्चि", "तिरुवनंतपुरम", "कोयंबटूर", "मदुरै", "विशाखापत्तनम", "विजयवाड़ा", "गया", "जोधपुर",
    "उदयपुर", "कोटा", "अजमेर", "ग्वालियर", "जबलपुर", "गोरखपुर", "बरेली", "अलीगढ़", "मथुरा", "नोएडा", "गुड़गांव",
    "गुरुग्राम", "फ़रीदाबाद", "फरीदाबाद", "गाज़ियाबाद", "गाजियाबाद", "सूरत", "मुजफ्फरपुर", "मुज़फ़्फ़रपुर", "भागलपुर",
    "दरभंगा", "धनबाद", "जमशेदपुर", "बोकारो", "हरिद्वार", "ऋषिकेश", "अयोध्या", "झांसी", "बीकानेर", "सीकर", "अलवर",
    "हिसार", "रोहतक", "पानीपत", "करनाल", "अंबाला", "जालंधर", "पटियाला", "सोलापुर", "औरंगाबाद", "कोल्हापुर", "ठाणे",
    "नवी मुंबई", "भिलाई", "बिलासपुर",
    // The largest cities as they are written in English.
    "Delhi", "New Delhi", "Mumbai", "Kolkata", "Chennai", "Bengaluru", "Bangalore", "Hyderabad", "Ahmedabad",
    "Pune", "Jaipur", "Lucknow", "Kanpur", "Nagpur", "Indore", "Bhopal", "Patna", "Chandigarh", "Noida",
    "Gurgaon", "Gurugram", "Varanasi", "Agra", "Surat", "Kochi", "Goa"};
const std::vector<std::string> kPinWords{"पिन",      "पिन कोड", "पिनकोड",    "पिन कोड नंबर", "पिन नंबर",
                                         "PIN",      "Pin",     "PIN Code",  "Pin Code",    "Pin code",
                                         "PIN code", "Pincode", "पोस्टल कोड", "ज़िप कोड"};
const std::vector<std::string> kPhoneWords{
    "कॉल करें", "कॉल",     "फोन",    "फ़ोन",    "फोन नंबर", "फ़ोन नंबर",     "मोबाइल",  "मोबाइल नंबर", "मो.",
    "संपर्क",   "संपर्क करें", "टेलीफोन", "टेलीफ़ोन", "हेल्पलाइन", "हेल्पलाइन नंबर", "व्हाट्सएप", "Tel",        "Tel.",
    "Ph",     "Ph.",     "Phone",  "Mob",    "Mob.",    "चाइल्डलाइन",   "डायल करें", "डायल"};
// The words before a short helpline: not "फोन", as "फोन 1500 रुपये का" is a price.
const std::vector<std::string> kHelplineWords{"हेल्पलाइन", "हेल्पलाइन नंबर", "चाइल्डलाइन",
                                              "डायल करें", "डायल",        "कॉल करें"};
const std::vector<std::string> kStateCodes{
    "AL", "AK", "AZ", "AR", "CA", "CO", "CT", "DE", "FL", "GA", "HI", "ID", "IL", "IN", "IA", "KS", "KY",
    "LA", "ME", "MD", "MA", "MI", "MN", "MS", "MO", "MT", "NE", "NV", "NH", "NJ", "NM", "NY", "NC", "ND",
    "OH", "OK", "OR", "PA", "RI", "SC", "SD", "TN", "TX", "UT", "VT", "VA", "WA", "WV", "WI", "WY", "DC"};

// A label and what may stand between it and its number: "पटना 800001", "पटना - 800001",
// "मुंबई, 400001", "पिन कोड: 800001". A comma or colon stays with the label.
Fst labelled(const std::vector<std::string>& labels) {
  const Fst mark = optional(unionOf({accept(","), accept(":"), concat({drop(" "), accept(":")})}));
  const Fst dash = optional(unionOf({drop("-"), drop(" -"), drop(" - "), drop("- ")}));
  return concat({nameToken(concat({acceptAny(labels), mark})), unionOf({space(), dash}), optional(space())});
}

// Digits with single spaces or hyphens between them, `min` to `max` digits, named one by one.
Fst spacedDigits(int min, int max) {
  const Fst one = digitByDigit(1, 1);
  const Fst gap = optional(unionOf({drop(" "), drop("-")}));
  return concat({one, repeat(concat({gap, insert(" "), one}), min - 1, max - 1)});
}

}  // namespace

// Codes and numbers a label before them makes so, read digit by digit: a PIN code after a
// place or "पिन कोड", a ZIP code after a US state, a telephone number after "फोन" from the seven
// digits of a local landline on ("फ़ोन 150000 रुपये का" is a price).
std::vector<ExtraTokens> labelledCodes() {
  // Six digits, run together or split in threes ("110 001").
  const Fst pin =
      unionOf({compose(concat({nonZeroDigit(), repeat(digit(), 5, 5)}), digitByDigit(6, 6)),
               concat({compose(concat({nonZeroDigit(), repeat(digit(), 2, 2)}), digitByDigit(3, 3)),
                       cross(" ", " "), digitByDigit(3, 3)})});
  const Fst zip = concat({digitByDigit(5, 5), optional(concat({cross("-", " "), digitByDigit(4, 4)}))});
  const Fst helpline = compose(concat({accept("1"), repeat(digit(), 2, 4)}), digitByDigit(3, 5));
  return {
      {concat({labelled(kPlaces), nameToken(pin)}), 0.7f},
      {concat({labelled(kPinWords), nameToken(unionOf({pin, zip}))}), 0.7f},
      {concat({nameToken(acceptAny(kStateCodes)), space(), nameToken(zip)}), 0.7f},
      {concat({labelled(kPhoneWords), nameToken(spacedDigits(7, 15))}), 0.7f},
      // Helplines ("112", "1098", "14567") after a telephone word or before "पर कॉल".
      {concat({labelled(kHelplineWords), nameToken(helpline)}), 0.7f},
      {concat({nameToken(helpline), space(), nameToken(accept("पर")), space(),
               nameToken(acceptAny({"कॉल", "फोन", "फ़ोन", "डायल", "संपर्क"}))}),
       0.7f},
  };
}

// Telephone numbers, read digit by digit: ten-digit mobiles from 6 to 9 ("98765 43210"), with
// or without +91, trunk codes with a leading zero ("011-23456789"), toll-free numbers,
// landlines written with a hyphen ("2233-445566") and a country code with the number run
// together ("+4930123456").
std::vector<ExtraTokens> telephones() {
  const Fst d = digit();
  const auto run = [&](int n) { return repeat(d, n, n); };
  const auto spoken = [&](const Fst& written) { return compose(written, digitByDigit(1, 16)); };
  const Fst gap = concat({unionOf({drop(" "), drop("-")}), insert(" ")});
  const Fst sep = unionOf({drop(" "), drop("-")});
  // Ten digits run together or grouped 5-5, 4-3-3 or 3-3-4.
  const Fst mobile =
      spoken(concat({anyByteOf("6789"), unionOf({run(9), concat({run(4), sep, run(5)}),
                                                 concat({run(3), sep, run(3), sep, run(3)}),
                                                 concat({run(2), sep, run(3), sep, run(4)})})}));
  // "+91", or a bare "91" before a mobile number, which no quantity runs into.
  const Fst country =
      concat({unionOf({cross("+91", "प्लस नौ एक"), cross("91", "नौ एक")}), optional(sep), insert(" ")});
  // A trunk code in brackets: "(011) 23456789", "+91 (11) 2345 6789".
  const Fst trunkCode =
      unionOf({spoken(concat({accept("0"), repeat(d, 2, 4)})),
               concat({drop("("), spoken(concat({optional(accept("0")), nonZeroDigit(), repeat(d, 1, 3)})),
                       drop(")")})});
  const Fst trunk =
      concat({optional(concat({cross("+91", "प्लस नौ एक"), optional(sep), insert(" ")})), trunkCode, gap,
              spoken(unionOf({repeat(d, 6, 8), concat({run(4), drop(" "), run(4)})}))});
  // Toll-free numbers grouped 4-3-4 or run together ("18004251234").
  const Fst tollFree = unionOf({concat({spoken(accept("1800")), gap, spoken(run(3)), gap, spoken(run(4))}),
                                spoken(concat({accept("1800"), repeat(d, 6, 7)}))});
  const Fst landline = concat({spoken(concat({nonZeroDigit(), repeat(d, 1, 4)})), drop("-"), insert(" "),
                               spoken(concat({nonZeroDigit(), repeat(d, 5, 7)}))});
  const Fst international = concat({cross("+", "प्लस "), digitByDigit(8, 15)});
  return {
      {nameToken(concat({optional(country), mobile})), 0.75f},
      {nameToken(trunk), 0.8f},
      {nameToken(tollFree), 0.75f},
      {nameToken(landline), 0.8f},
      {nameToken(international), 0.8f},
  };
}

}  // namespace grammars::hi
