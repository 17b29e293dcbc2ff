// Sentences over every class each language reads, through the C entry point, so the
// embedded grammars of a build are loaded and run end to end.
#include <gtest/gtest.h>

#include <string>

#include "text_processing/tp.h"

namespace {

struct Sentence {
  const char* written;
  const char* spoken;
};

// Turns the C result into a std::string. A null result becomes "<null>", which shows up as an
// ordinary mismatch instead of being passed to the string constructor, where null is undefined
// behaviour.
std::string spoken(const char* text, const char* language) {
  char* result = tp_tn_fst(text, language);
  if (!result) return "<null>";
  std::string out(result);
  // The buffer belongs to the library and goes back through its own function, after the copy has
  // been made.
  tp_free_string(result);
  return out;
}

// EXPECT rather than ASSERT lets the remaining sentences run after a mismatch, and the streamed
// language and input tell which one failed.
void expectAll(const char* language, std::initializer_list<Sentence> sentences) {
  for (const auto& s : sentences)
    EXPECT_EQ(spoken(s.written, language), s.spoken) << language << ": " << s.written;
}

// "And" comes before the last tens of a cardinal (567 is "five hundred and sixty seven") but not
// in the ordinal 103rd. Telephone groups are parted by commas. Runs of spaces shrink to one and
// outer spaces go, while the single space before the comma in "Hello , world" is kept.
TEST(LanguageSentencesTest, English) {
  expectAll("en", {
                      {"I bought 3 apples and -12 pears.", "I bought three apples and minus twelve pears."},
                      {"He won 1,234,567 votes, or 999,999,999,999.",
                       "He won one million two hundred thirty four thousand five hundred and sixty seven "
                       "votes, or nine hundred ninety nine billion nine hundred ninety nine million nine "
                       "hundred ninety nine thousand nine hundred and ninety nine."},
                      {"She finished 1st, he 22nd, they 103rd.",
                       "She finished first, he twenty second, they one hundred third."},
                      {"Pi is 3.14 and -0.5 is negative.",
                       "Pi is three point one four and minus zero point five is negative."},
                      {"Add 3/4 cup and 1/2 spoon.", "Add three quarters cup and one half spoon."},
                      {"Born on 07/04/1976, married 2010-05-01.",
                       "Born on july fourth nineteen seventy six, married may first twenty ten."},
                      {"Meet at 10:30 pm or 7:05am.", "Meet at ten thirty PM or seven oh five AM."},
                      {"It costs $1 or $12.99 or €5.",
                       "It costs one dollar or twelve dollars ninety nine cents or five euros."},
                      {"Drive 100 km at 50 mph, lift 1 kg.",
                       "Drive one hundred kilometers at fifty miles per hour, lift one kilogram."},
                      {"Email jane.doe@mail.example.org today.",
                       "Email jane dot doe at mail dot example dot org today."},
                      {"Call 555-123-4567 or +44 20 7946 0958.",
                       "Call five five five, one two three, four five six seven or plus four four, two zero, "
                       "seven nine four six, zero nine five eight."},
                      {"Tom & Jerry", "Tom and Jerry"},
                      {"Hello , world", "Hello , world"},
                      {"  plain   words  ", "plain words"},
                  });
}

// English grammar entry and sentence path give the same text, each class read in context.
TEST(LanguageSentencesTest, EnglishEntriesAgree) {
  const Sentence sentences[] = {
      {"The company was founded in 1994, two years after the merger.",
       "The company was founded in nineteen ninety four, two years after the merger."},
      {"Read Chapter IV before Part II.", "Read Chapter four before Part two."},
      {"Louis XIV ruled France.", "Louis the fourteenth ruled France."},
      {"Tickets cost $12.50, up from $10.", "Tickets cost twelve dollars fifty cents, up from ten dollars."},
      {"Call 555-123-4567 today.", "Call five five five, one two three, four five six seven today."},
      {"Ages 10-20 may apply.", "Ages ten to twenty may apply."},
      {"The years 1990-95 were calm.", "The years nineteen ninety to ninety five were calm."},
      {"Order part AB12C34 now.", "Order part AB twelve C thirty four now."},
      {"Dr. Smith lives on Elm Dr. in Ohio.", "doctor Smith lives on Elm drive in Ohio."},
      {"Shares fell 3.5% on Monday.", "Shares fell three point five percent on Monday."},
      {"The storm hit on 3/14/2024 at 10:30 pm.",
       "The storm hit on march fourteenth twenty twenty four at ten thirty PM."},
      {"He lifted 12KG, she lifted 15 kg.", "He lifted twelve kilograms, she lifted fifteen kilograms."},
      {"She finished 2nd; he was 3rd.", "She finished second; he was third."},
      {"Mail press@example.org for details.", "Mail press at example dot org for details."},
      {"In the 1980s, prices doubled.", "In the nineteen eighties, prices doubled."},
  };
  for (const auto& s : sentences) {
    char* sentence = tp_tn_normalize_sentence(s.written);
    // ASSERT ends the whole test on null, since the comparisons below read the buffer.
    ASSERT_NE(sentence, nullptr) << s.written;
    // Two checks per sentence: the "en" entry must equal the sentence path, and the sentence path
    // must equal the expected text. A change that moves both paths together is thus still caught
    // by the second.
    EXPECT_EQ(spoken(s.written, "en"), sentence) << s.written;
    EXPECT_EQ(std::string(sentence), s.spoken) << s.written;
    tp_free_string(sentence);
  }
}

// The dot after a number depends on what follows: "3. und" is the ordinal "dritte", while "3." at
// the end is "drei" and a full stop. In "18:45 Uhr" the written "Uhr" moves between hour and
// minutes. Everything below a million is one word; "Millionen" and "Milliarden" stand apart.
TEST(LanguageSentencesTest, German) {
  expectAll("de",
            {
                {"Ich habe 21 Äpfel und -3 Birnen.", "Ich habe einundzwanzig Äpfel und minus drei Birnen."},
                {"Es waren 1.000.000 Menschen und 2021 Autos.",
                 "Es waren eine Million Menschen und zweitausendeinundzwanzig Autos."},
                {"Er wurde 3. und sie 21. im Rennen.", "Er wurde dritte und sie einundzwanzigste im Rennen."},
                {"Ich habe 3.", "Ich habe drei."},
                {"Das sind 3,14 und 2/3 und 1/4.",
                 "Das sind drei Komma eins vier und zwei Drittel und ein Viertel."},
                {"Am 24.12.2024 um 18:45 Uhr.",
                 "Am vierundzwanzigsten Dezember zweitausendvierundzwanzig um achtzehn Uhr fünfundvierzig."},
                {"Es kostet 19,99 € oder 1 €.", "Es kostet neunzehn Euro neunundneunzig Cent oder ein Euro."},
                {"Wir fuhren 120 km/h und 1 km.",
                 "Wir fuhren einhundertzwanzig Kilometer pro Stunde und ein Kilometer."},
                {"Schreib an info@beispiel.de oder ruf +49 30 1234567 an.",
                 "Schreib an info ät beispiel Punkt de oder ruf plus vier neun drei null eins zwei drei vier "
                 "fünf sechs "
                 "sieben an."},
                {"999999999999",
                 "neunhundertneunundneunzig Milliarden neunhundertneunundneunzig Millionen "
                 "neunhundertneunundneunzigtausendneunhundertneunundneunzig"},
            });
}

TEST(LanguageSentencesTest, Spanish) {
  expectAll("es",
            {
                {"Tengo 21 años y 31 gatos.", "Tengo veintiuno años y treinta y uno gatos."},
                {"Hay 1.000.000 de personas y 2.000.000.000 de euros.",
                 "Hay un millón de personas y dos mil millones de euros."},
                {"Quedó 1º y ella 2ª.", "Quedó primero y ella segunda."},
                {"Son 3,5 y 3/4 y 1/2.", "Son tres coma cinco y tres cuartos y un medio."},
                {"El 25 de diciembre de 2024 a las 10:30.",
                 "El veinticinco de diciembre de dos mil veinticuatro a las diez y media."},
                {"Cuesta 21 € y 1 € y 200 £.", "Cuesta veintiún euros y un euro y doscientas libras."},
                {"Corrió 21 km y 1 h.", "Corrió veintiún kilómetros y una hora."},
                {"Escribe a ana@correo.es o llama al +34 912 345 678.",
                 "Escribe a ana arroba correo punto es o llama al más tres cuatro nueve uno dos tres "
                 "cuatro cinco seis "
                 "siete ocho."},
                {"-1001 y 21000", "menos mil uno y veintiún mil"},
                {"-999999999999",
                 "menos novecientos noventa y nueve mil novecientos noventa y nueve millones novecientos "
                 "noventa y nueve mil novecientos noventa y nueve"},
            });
}

// Hyphens join the parts of a number except around "million" and "milliard". The plural "s"
// appears when 80 or 200 ends the number and goes when more follows: "quatre-vingts" but
// "quatre-vingt-un", "deux-cents" but "deux-cent-mille". Day 1 of a date is "premier"; day 14
// stays a cardinal.
TEST(LanguageSentencesTest, French) {
  expectAll(
      "fr",
      {
          {"J'ai 71 pommes et 80 poires.", "J'ai soixante-et-onze pommes et quatre-vingts poires."},
          {"Il y a 1.000.000 habitants et 200 chats.", "Il y a un million habitants et deux-cents chats."},
          {"Le 1er et la 1re et le 21e.", "Le premier et la première et le vingt-et-unième."},
          {"C'est 3,14 et 3/4 et 1/2.", "C'est trois virgule un quatre et trois quarts et un demi."},
          {"Le 14 juillet 1789 et le 01/01/2000.",
           "Le quatorze juillet mille-sept-cent-quatre-vingt-neuf et le premier janvier deux-mille."},
          {"-91 et 200000 et 81", "moins quatre-vingt-onze et deux-cent-mille et quatre-vingt-un"},
          {"-999999999999",
           "moins neuf-cent-quatre-vingt-dix-neuf milliards neuf-cent-quatre-vingt-dix-neuf millions "
           "neuf-cent-quatre-vingt-dix-neuf-mille-neuf-cent-quatre-vingt-dix-neuf"},
      });
}

// A run of empty places is read as one zero, so 100000001 is 一亿零一. The year goes digit by digit,
// while month and day are cardinals. A full hour ends in 整 and a minute below ten takes 零. The
// denominator precedes the numerator, and 百分之 precedes its number.
TEST(LanguageSentencesTest, Chinese) {
  expectAll("zh", {
                      {"我有25个苹果和-3个梨。", "我有二十五个苹果和负三个梨。"},
                      {"共有100000001人。", "共有一亿零一人。"},
                      {"第3名", "第三名"},
                      {"圆周率是3.14，3/4", "圆周率是三点一四，四分之三"},
                      {"2024年12月25日", "二零二四年十二月二十五日"},
                      {"现在是10:05，2:00", "现在是十点零五分，两点整"},
                      {"价格是¥100.50", "价格是一百元五十分"},
                      {"重5kg，增长50%", "重五千克，增长百分之五十"},
                      {"999999999999", "九千九百九十九亿九千九百九十九万九千九百九十九"},
                  });
}

// The leading 一 depends on the place: 10000000 is 一千万, but 1100 is 千百 without it. Unlike in
// Chinese, the year is a cardinal, 二千二十四.
TEST(LanguageSentencesTest, Japanese) {
  expectAll("ja", {
                      {"りんごが25個と-3個。", "りんごが二十五個とマイナス三個。"},
                      {"人口は100000000人です。", "人口は一億人です。"},
                      {"第1位と2番目", "第一位と二番目"},
                      {"3.14と3/4", "三点一四と四分の三"},
                      {"2024年12月25日", "二千二十四年十二月二十五日"},
                      {"10:30に会いましょう", "十時三十分に会いましょう"},
                      {"10000000と1100", "一千万と千百"},
                      {"-999999999999", "マイナス九千九百九十九億九千九百九十九万九千九百九十九"},
                  });
}

// Commas follow the Indian grouping, so 1,40,00,00,000 is one arab and forty crore. A written बजे
// after 10:30 is absorbed, since the reading already has बजकर and मिनट. ₹1 takes the singular
// रुपया, and Devanagari digits read like ASCII ones.
TEST(LanguageSentencesTest, Hindi) {
  expectAll(
      "hi",
      {
          {"मेरे पास 25 सेब और -3 आम हैं।", "मेरे पास पच्चीस सेब और ऋण तीन आम हैं।"},
          {"भारत की आबादी 1,40,00,00,000 है।", "भारत की आबादी एक अरब चालीस करोड़ है।"},
          {"वह 1ला और वह 5वां आया।", "वह पहला और वह पाँचवां आया।"},
          {"3.14 और 3/4", "तीन दशमलव एक चार और तीन बटा चार"},
          {"15/08/1947 को", "पंद्रह अगस्त उन्नीस सौ सैंतालीस को"},
          {"10:30 और 10:00", "दस बजकर तीस मिनट और दस बजे"},
          {"10:30 बजे चलो", "दस बजकर तीस मिनट चलो"},
          {"₹500 और ₹1", "पाँच सौ रुपये और एक रुपया"},
          {"5 kg और 50%", "पाँच किलोग्राम और पचास प्रतिशत"},
          {"मुझे a.b@example.com पर लिखें या +91 98765 43210 पर फोन करें।",
           "मुझे a डॉट b एट example डॉट com पर लिखें या प्लस नौ एक नौ आठ सात छह पाँच चार तीन दो एक शून्य पर फोन करें।"},
          {"राम & श्याम", "राम और श्याम"},
          {"१२३", "एक सौ तेईस"},
          {"-999999999999", "ऋण नौ खरब निन्यानबे अरब निन्यानबे करोड़ निन्यानबे लाख निन्यानबे हज़ार नौ सौ निन्यानबे"},
      });
}

}  // namespace
