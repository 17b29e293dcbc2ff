// Cost of the grammar path, per language: the first call's load of the language's embedded
// grammars (time, and the heap memory the loaded grammars hold), then the median time of one tp_tn_fst
// call per typical sentence. Targets: loading under 300 ms per language, sentences under
// 1 ms median. The English sentence pipeline (tp_tn_normalize_sentence) runs on the English
// sentences in the same run as a reference.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "bench/support/ProgramArguments.hpp"
#include "bench/text_processing/SentenceTimes.hpp"
#include "text_processing/src/fst/EmbeddedGrammars.hpp"
#include "text_processing/src/fst/LanguageGrammars.hpp"
#include "text_processing/tp.h"

namespace {

const std::map<std::string, std::vector<std::string>>& corpus() {
  static const std::map<std::string, std::vector<std::string>> sentences{
      {"en",
       {"I paid $4.50 on 3/14/2024 at 10:30 am for 2 kg of apples.", "Call me at (555) 123-4567 after 6 pm.",
        "Revenue grew 12.5% to 1,234,567 units.", "Send the report to info@example.com before the 21st.",
        "Mix 3/4 cup of flour with 2 cups of water."}},
      {"de",
       {"Am 24.12.2024 um 18:45 Uhr kostet es 19,99 €.", "Wir fuhren 120 km/h auf 3,5 km.",
        "Es waren 1.234.567 Menschen und 21 Autos.",
        "Schreib an info@beispiel.de oder ruf +49 30 1234567 an."}},
      {"es",
       {"El 25 de diciembre de 2024 a las 10:30 cuesta 21 €.", "Corrió 21 km en 1 h y quedó 1º.",
        "Hay 1.234.567 personas y 3/4 partes.", "Escribe a ana@correo.es o llama al +34 912 345 678."}},
      {"fr",
       {"Le 14 juillet 1789, 71 personnes et 80 chevaux.", "Il y a 1.234.567 habitants, soit 3,14 fois plus.",
        "Le 1er et la 2e sur 3/4 du parcours."}},
      {"zh",
       {"我有25个苹果，2024年12月25日10:30，价格是¥100.50。", "共有100000001人，增长50%，重5kg。",
        "第3名，3.14和3/4。"}},
      {"ja", {"2024年12月25日10:30に3.14と3/4。", "人口は100000000人です。", "第1位と2番目。"}},
      {"hi",
       {"मेरे पास 25 सेब और ₹500 हैं।", "15/08/1947 को 10:30 बजे 1,40,00,00,000 लोग।",
        "वह 1ला आया और 5 kg और 50% लिया।"}},
  };
  return sentences;
}

// Heap bytes in use: unlike the resident size, not hidden by memory freed earlier and reused.
std::size_t heapBytes() { return mallinfo2().uordblks; }

// Each iteration loads the language afresh into a holder of its own, as a first call does.
void BM_FstLoad(benchmark::State& state, const std::string& code) {
  const auto language = *text_processing::fst::findLanguage(code);
  double megabytes = 0;
  for (auto _ : state) {
    const std::size_t before = heapBytes();
    text_processing::fst::LanguageGrammars grammars(text_processing::fst::embeddedMember);
    benchmark::DoNotOptimize(grammars.get(language));
    megabytes = static_cast<double>(heapBytes() - before) / 1e6;
  }
  state.counters["heap_MB"] = megabytes;
}

// The median over single sentences, after the first call has loaded the grammars.
void BM_FstMedianSentence(benchmark::State& state, const std::string& code) {
  tp_free_string(tp_tn_fst("1", code.c_str()));
  quedra::bench::medianSentence(state, corpus().at(code),
                                [&](const char* sentence) { return tp_tn_fst(sentence, code.c_str()); });
}

// Reference: the English sentence pipeline on the English sentences.
void BM_EnglishPipelineMedianSentence(benchmark::State& state) {
  quedra::bench::medianSentence(state, corpus().at("en"), tp_tn_normalize_sentence);
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto status = quedra::bench::screenArguments(
          argc, argv, {"usage: bench_tn_fst [--benchmark_...]\n", {}, {}, true}, std::cout, std::cerr))
    return *status;
  for (const char* code : {"en", "de", "es", "fr", "zh", "ja", "hi"}) {
    benchmark::RegisterBenchmark((std::string("BM_FstLoad/") + code).c_str(), BM_FstLoad, std::string(code))
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark((std::string("BM_FstMedianSentence/") + code).c_str(), BM_FstMedianSentence,
                                 std::string(code))
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::RegisterBenchmark("BM_EnglishPipelineMedianSentence", BM_EnglishPipelineMedianSentence)
      ->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
