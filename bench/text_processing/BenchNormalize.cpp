// Cost of the dictation path: one tp_normalize_sentence call per transcript line, on typical
// dictated sentences of 10 to 30 words, with and without numbers, with no user rules and with
// 200 of them installed. The target is a median under 50 µs per sentence on one core. A long
// paragraph costs time linear in its length.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/support/BenchmarkMain.hpp"
#include "bench/text_processing/SentenceTimes.hpp"
#include "text_processing/tp.h"

namespace {

const std::vector<std::string>& corpus() {
  static const std::vector<std::string> sentences{
      "so I think we should probably move the meeting to next week because half the team is out on vacation",
      "can you send me the latest version of the report before the end of the day please",
      "I have twenty five apples and three oranges in the basket on the kitchen table",
      "the invoice came to four thousand three hundred twenty one dollars and fifty cents in total",
      "let's meet at half past three in the small conference room on the second floor",
      "my flight leaves on May twenty fifth at seven forty five in the morning from gate twelve",
      "hello comma how are you doing today question mark I hope everything is fine",
      "the new server has sixty four gigabytes of memory and two terabytes of storage",
      "please call me back at five five five one two three four when you get a chance",
      "we grew revenue by twelve point five percent in the third quarter of twenty twenty four",
      "remind me to pick up the dry cleaning and buy milk on the way home tonight",
      "the temperature outside dropped to minus five degrees celsius overnight so wear a coat",
      "you can find the documentation at docs dot example dot com under the getting started section",
      "I think the first draft is good but the second section needs a lot more work before we ship it",
      "she said that nineteen eighty four was one of the best books she had ever read in school",
      "the package weighs about three kilograms and should arrive within two or three business days",
      "thanks for the update I will review the changes and get back to you tomorrow morning",
      "our budget for the project is two million five hundred thousand dollars for the whole year",
      "the train was delayed by twenty minutes so I missed the start of the presentation",
      "could you please double check the numbers in the spreadsheet before we send it to the client",
  };
  return sentences;
}

void installRules(int count) {
  tp_clear_rules();
  for (int i = 0; i < count; ++i) {
    const std::string spoken = "custom phrase number " + std::to_string(i);
    const std::string written = "Phrase" + std::to_string(i);
    tp_add_rule(spoken.c_str(), written.c_str());
  }
}

void BM_NormalizeSentence(benchmark::State& state) {
  installRules(static_cast<int>(state.range(0)));
  quedra::bench::normalizeInTurn(state, corpus(), tp_normalize_sentence);
  tp_clear_rules();
}
BENCHMARK(BM_NormalizeSentence)->ArgName("rules")->Arg(0)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_MedianSentence(benchmark::State& state) {
  installRules(static_cast<int>(state.range(0)));
  quedra::bench::medianSentence(state, corpus(), tp_normalize_sentence);
  tp_clear_rules();
}
BENCHMARK(BM_MedianSentence)->ArgName("rules")->Arg(0)->Arg(200)->Unit(benchmark::kMicrosecond);

// One long dictated paragraph in a single call, of state.range(0) words: the corpus again and
// again, with a long number and a long spelled address among the sentences. The time per
// word stays the same from 250 to 2,000 words (the reported complexity is O(N)).
void BM_Paragraph(benchmark::State& state) {
  std::vector<std::string> sentences = corpus();
  sentences.push_back(
      "the city has one hundred and twenty three million four hundred and fifty six thousand seven hundred "
      "and eighty nine people");
  sentences.push_back(
      "the site is h t t p colon slash slash w w w dot o u r d a i l y n e w s dot com dot s m");
  std::string paragraph;
  std::int64_t words = 0;
  for (std::size_t i = 0; words < state.range(0); i = (i + 1) % sentences.size()) {
    paragraph += sentences[i] + " ";
    words += std::count(sentences[i].begin(), sentences[i].end(), ' ') + 1;
  }
  for (auto _ : state) {
    char* result = tp_normalize_sentence(paragraph.c_str());
    benchmark::DoNotOptimize(result);
    tp_free_string(result);
  }
  state.SetComplexityN(words);
  state.counters["words"] = static_cast<double>(words);
}
BENCHMARK(BM_Paragraph)
    ->ArgName("words")
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace

QUEDRA_BENCHMARK_MAIN_WITHOUT_MODELS()
