// Median time per sentence of news-like text through each non-English grammar (tp_tn_fst),
// target under 100 µs. Beside each language, as a reference measured in the same run, the
// median over the same sentences with every digit taken out, so the figure shows what the
// numbers, amounts and dates cost on top of plain words.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "bench/support/ProgramArguments.hpp"
#include "text_processing/tp.h"

namespace {

// The sentences are built once, on the first call, and handed out by const reference, so both
// benchmarks of a language work from the same text. Each key is also the language code passed to
// tp_tn_fst. A language added here is measured only once its code is in the list in main as well.
const std::map<std::string, std::vector<std::string>>& news() {
  static const std::map<std::string, std::vector<std::string>> sentences{
      {"de",
       {"Am 24.12.2024 kamen 1 500 Besucher auf den Markt.",
        "Der Umsatz stieg um 12,5 % auf 3,2 Mio. Euro.",
        "Die Bahn fuhr mit 120 km/h durch den Tunnel.",
        "Der Preis liegt bei 19,99 € pro Kilogramm.",
        "Um 18:45 Uhr begann die Sitzung im Rathaus.",
        "Die Firma beschäftigt 2.300 Menschen in 14 Ländern.",
        "Die Temperatur fiel nachts auf -5 °C.",
        "Er wurde beim Rennen 3. und verpasste das Podest knapp.",
        "Das Spiel endete 2:1 nach 90 min.",
        "Die Miete beträgt 850 € für 65 m².",
        "Rufen Sie uns unter 030 1234567 an.",
        "Der Kurs schloss bei 1.234,56 Punkten.",
        "Die Sanierung dauert von 2025-2027.",
        "Ludwig XIV regierte 72 Jahre lang.",
        "Der A320 landete um 7:15 Uhr in Zürich.",
        "Das Paket kostet 5 CHF, also ca. 5 Euro.",
        "Die 1990er Jahre brachten viele Veränderungen.",
        "Laut Studie sind 2/3 der Befragten zufrieden.",
        "Weitere Informationen unter info@stadt.de.",
        "Der Tank fasst 60 l und wiegt 1 t."}},
      {"fr",
       {"Le 14 juillet 2024, 1 500 personnes ont défilé.",
        "Le chiffre d'affaires a progressé de 12,5 % en un an.",
        "Le train roulait à 300 km/h entre Paris et Lyon.",
        "Le prix atteint 19,99 € le kilo.",
        "La séance a commencé à 18h45 à l'Assemblée.",
        "L'entreprise emploie 2 300 salariés dans 14 pays.",
        "La température est descendue à -5 °C cette nuit.",
        "Il a terminé 3e de la course, derrière le 1er.",
        "Le match s'est terminé après 90 min de jeu.",
        "Le loyer s'élève à 850 € pour 65 m².",
        "Appelez le 01 23 45 67 89 pour réserver.",
        "Le CAC 40 a clôturé à 7 234,56 points.",
        "Les travaux dureront de 2025-2027.",
        "Louis XIV a régné 72 ans sur la France.",
        "L'A320 a atterri à 7h15 à Genève.",
        "Le colis coûte 5 CHF, soit environ 5 euros.",
        "Le XXIe siècle a commencé le 1er janvier 2001.",
        "Selon l'étude, 2/3 des sondés sont satisfaits.",
        "Plus d'informations sur contact@ville.fr.",
        "M. Dupont a versé 1 000 € à l'association."}},
      {"es",
       {"El 25 de diciembre de 2024 llegaron 1 500 visitantes.",
        "La facturación creció un 12,5 % hasta 3,2 millones.",
        "El tren circulaba a 300 km/h entre Madrid y Sevilla.",
        "El precio alcanza 19,99 € el kilo.",
        "La sesión empezó a las 18:45 en el Congreso.",
        "La empresa emplea a 2.300 personas en 14 países.",
        "La temperatura bajó a -5 °C por la noche.",
        "Quedó 3º en la carrera, detrás del 1º.",
        "El partido terminó tras 90 min de juego.",
        "El alquiler asciende a 850 € por 65 m².",
        "Llame al 912 345 678 para reservar.",
        "El Ibex cerró en 11.234,56 puntos.",
        "Las obras durarán de 2025-2027.",
        "Felipe VI inauguró el acto del siglo XXI.",
        "El A320 aterrizó a las 7:15 en Barcelona.",
        "El paquete cuesta 5 USD, unos 5 euros.",
        "Solo 1/11 de los encuestados respondió.",
        "Según el estudio, 2/3 están satisfechos.",
        "Más información en info@ciudad.es.",
        "El Sr. García donó 1 000 € a la asociación."}},
      {"hi",
       {"15/08/1947 को भारत स्वतंत्र हुआ।",
        "इस साल बिक्री 12.5% बढ़कर ₹3,20,000 हो गई।",
        "ट्रेन 120 km/h की रफ़्तार से चली।",
        "आलू का भाव ₹25 प्रति किलो है।",
        "बैठक 10:30 बजे शुरू हुई।",
        "कंपनी में 2,300 लोग काम करते हैं।",
        "रात में तापमान 5 °C तक गिर गया।",
        "वह दौड़ में 3रा आया।",
        "मैच 90 min तक चला।",
        "किराया ₹8,500 प्रति माह है।",
        "हमें 9876543210 पर फोन करें।",
        "सेंसेक्स 72,345.67 पर बंद हुआ।",
        "काम 2025-2027 तक चलेगा।",
        "अध्याय IV में यह लिखा है।",
        "विमान A320 सुबह 7:15 बजे उतरा।",
        "पैकेट की कीमत Rs 500 है।",
        "भारत की आबादी 1,40,00,00,000 है।",
        "सर्वे के अनुसार 2/3 लोग संतुष्ट हैं।",
        "अधिक जानकारी info@example.in पर।",
        "डॉ. शर्मा ने 1,000 रुपये दान किए।"}},
      {"ja",
       {"2024年12月25日(水)に1,500人が訪れた。",
        "売上高は12.5%増の3,200万円となった。",
        "列車は時速300km/hで走行した。",
        "価格は1kgあたり¥1,980です。",
        "会議は18:45に始まった。",
        "同社は14か国で2,300人を雇用している。",
        "夜間の気温は-5℃まで下がった。",
        "彼はレースで第3位に入った。",
        "試合は90分で終了した。",
        "家賃は65m²で85,000円です。",
        "ご予約は03-1234-5678まで。",
        "日経平均は38,234.56円で取引を終えた。",
        "工事は2025〜2027年に行われる。",
        "ファイナルファンタジーⅦが発売された。",
        "A320は7:15に羽田に着陸した。",
        "荷物の送料は$5です。",
        "会期は3〜5日間の予定。",
        "調査では2/3が満足と答えた。",
        "詳しくはinfo@example.jpまで。",
        "(株)山田は1,000万円を寄付した。"}},
      {"zh",
       {"2024年12月25日共有1,500名游客到访。",
        "营业收入增长12.5%，达到3,200万元。",
        "列车以300km/h的速度行驶。",
        "价格为每千克¥19.90。",
        "会议于18:45开始。",
        "公司在14个国家雇用了2,300人。",
        "夜间气温降至-5℃。",
        "他在比赛中获得第3名。",
        "比赛在90min后结束。",
        "租金为65m²每月8,500元。",
        "请拨打13812345678预约。",
        "上证指数收于3,234.56点。",
        "工程将于2025-2027年进行。",
        "第Ⅲ章介绍了背景。",
        "A320于7:15降落在北京。",
        "包裹运费为50 RMB。",
        "会期为3~5天。",
        "调查显示2/3的人表示满意。",
        "详情请发邮件至info@example.cn。",
        "公司捐赠了1,000,000元。"}},
  };
  return sentences;
}

// Works on bytes, which is sound for UTF-8: every byte of a multi-byte character has its high bit
// set, so it falls outside '0' to '9' whether char is signed or not, and no character is cut. Only
// ASCII digits go. Separators, units, currency signs and Roman numerals stay, so "12,5 %" becomes
// ", %" and "Ludwig XIV regierte 72 Jahre lang." keeps its "XIV".
std::string withoutDigits(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c < '0' || c > '9') out.push_back(c);
  }
  return out;
}

// Times each call by itself and pools the samples of all sentences and iterations, so the result
// is a median over single sentences, not over passes through the list. The list must not be empty,
// since the last line reads an element of the samples.
double medianMicros(const std::vector<std::string>& sentences, const char* code, benchmark::State& state) {
  std::vector<double> micros;
  // One iteration is a pass over the whole list. The library's own time column therefore covers
  // all the sentences together, plus the clock reads and the freeing of results, and can't be
  // compared directly with the per-sentence median.
  for (auto _ : state) {
    for (const auto& sentence : sentences) {
      const auto start = std::chrono::steady_clock::now();
      char* result = tp_tn_fst(sentence.c_str(), code);
      const auto end = std::chrono::steady_clock::now();
      // Keeps the otherwise unread result alive for the optimizer. This and the two steps after it
      // come after the end time is taken, so neither the release of the string nor the growth of
      // the vector counts in the sample.
      benchmark::DoNotOptimize(result);
      tp_free_string(result);
      micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
  }
  // A full sort isn't needed: nth_element puts in the middle position the value a sort would put
  // there. For an even count that is the upper of the two middle values: 3 iterations of 20
  // sentences give 60 samples, and index 30 is the 31st smallest.
  std::nth_element(micros.begin(), micros.begin() + micros.size() / 2, micros.end());
  return micros[micros.size() / 2];
}

// The grammars are loaded before timing starts: the first call pays for that.
void BM_NewsSentence(benchmark::State& state, const std::string& code) {
  tp_free_string(tp_tn_fst("1", code.c_str()));
  // A plain counter is reported as it stands, not divided by iterations or time, so the figure
  // stays in microseconds per sentence.
  state.counters["median_us"] = medianMicros(news().at(code), code.c_str(), state);
}

void BM_NewsSentenceWithoutDigits(benchmark::State& state, const std::string& code) {
  tp_free_string(tp_tn_fst("1", code.c_str()));
  // The stripped copies are made before medianMicros enters the timed loop, so removing the digits
  // costs nothing in either figure. The vector has to outlive that call, which reads it by
  // reference.
  std::vector<std::string> plain;
  for (const auto& sentence : news().at(code)) plain.push_back(withoutDigits(sentence));
  state.counters["median_us"] = medianMicros(plain, code.c_str(), state);
}

}  // namespace

int main(int argc, char** argv) {
  // A status returned here ends the program with that exit code before any benchmark is registered
  // or run.
  if (const auto status = quedra::bench::screenArguments(
          argc, argv, {"usage: bench_tn_grammars [--benchmark_...]\n", {}, {}, true}, std::cout, std::cerr))
    return *status;
  // Each code must be a key of news(), because the benchmarks look it up with at(), which throws
  // std::out_of_range for an unknown one.
  for (const char* code : {"de", "fr", "es", "hi", "ja", "zh"}) {
    // The code is passed as a std::string so that the registered benchmark holds its own copy,
    // used when it runs after this loop has ended.
    benchmark::RegisterBenchmark((std::string("BM_NewsSentence/") + code).c_str(), BM_NewsSentence,
                                 std::string(code))
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((std::string("BM_NewsSentenceWithoutDigits/") + code).c_str(),
                                 BM_NewsSentenceWithoutDigits, std::string(code))
        ->Unit(benchmark::kMicrosecond);
  }
  // Reads the --benchmark_ flags, such as a filter, and so has to come before the run that obeys
  // them.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
