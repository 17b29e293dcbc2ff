// Cost of written-to-spoken English on typical news text: the median time of one call per
// sentence through tp_tn_fst(.., "en") (target under 100 µs) and through
// tp_tn_normalize_sentence (target under 50 µs). As a reference in the same run, the
// embedded English grammars read the same sentences directly.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "bench/support/BenchmarkMain.hpp"
#include "text_processing/src/fst/LanguageGrammars.hpp"
#include "text_processing/tp.h"

namespace {

// Times three routes from written to spoken English over the same 50 sentences, so that their
// medians can be compared. Each benchmark passes medianSentence a small callable that reads one
// sentence, and the template does the timing and the statistics. The two C entries return strings
// the caller must free, so their callables go through taken, which measures and releases the
// result. The reference calls the grammar object directly and needs no such step.
const std::vector<std::string>& news() {
  static const std::vector<std::string> sentences{
      "The city council approved a $12.5 million budget on Tuesday, up 4% from last year.",
      "Shares of the carmaker fell 3.2% to $41.75 in early trading.",
      "In 1994, the company employed 1,200 people; today it has 8,500.",
      "The storm dropped 6 in. of rain on the coast before moving north.",
      "Dr. Lee said the vaccine was 95% effective in a trial of 30,000 volunteers.",
      "Police closed Main St. between 5th Ave. and Elm Dr. for the parade.",
      "The team won 3-2 after extra time, its 21st win of the season.",
      "Chapter IV of the report covers the years 1990-95.",
      "Temperatures will reach 35°C by Friday, forecasters said.",
      "The flight to Chicago leaves at 7:45 a.m. and lands at 9:10 a.m.",
      "Officials expect 2.3 million visitors by the end of 2025.",
      "The bill passed the Senate 52-48 late on Wednesday.",
      "Gas prices rose to $3.89 a gallon, the highest since March 2022.",
      "The museum reopens on 6/15/2024 after a two-year renovation.",
      "Henry VIII's letters will be shown from May 3 to Sept. 30.",
      "The U.S. economy added 250,000 jobs in October.",
      "Unemployment held at 3.9%, the Labor Department said.",
      "The rocket carried 12KG of instruments to an orbit of 550 km.",
      "For tickets, call (212) 555-0143 or visit tickets@example.org.",
      "About 1 in 5 adults reported sleeping less than 6 hours a night.",
      "The bridge, built in 1937, is 2,737 m long.",
      "Mr. Alvarez finished 2nd in the 10,000 m race.",
      "Rainfall was 40% below normal in the first half of the year.",
      "The firm reported a loss of $1.2 billion for the 3rd quarter.",
      "Over 70,000 fans filled the stadium on Saturday night.",
      "The recall affects 1.5 million cars built between 2015 and 2019.",
      "The hearing resumes at 10:30 on Monday, the judge said.",
      "Prices at the pump fell 12 cents in two weeks.",
      "She was born on March 14, 1952, in a small town in Ohio.",
      "Part II of the plan starts in January and costs €800 million.",
      "The wildfire has burned 45,000 acres and is 30% contained.",
      "The company's stock closed at $187.40, up $2.15.",
      "Traffic on I-95 was backed up for 8 miles.",
      "The mayor, 64, will not seek a 3rd term.",
      "A magnitude 6.1 quake struck at 4:12 a.m. local time.",
      "Inflation slowed to 2.4% in September from 2.9% in August.",
      "The school serves 1,450 students in grades 9-12.",
      "Tickets cost £45, or £30 for students.",
      "The plane climbed to 35,000 ft. before the engine failed.",
      "Nearly 60% of voters turned out, up from 48% in 2016.",
      "The 1980s saw the city's population double.",
      "Researchers tracked 2,400 patients for 10 years.",
      "The law takes effect on Jan. 1 and applies to firms with 50 or more workers.",
      "St. Paul's Cathedral will host the service at 11 am.",
      "The merger values the company at $68.7 billion, or $95 a share.",
      "Only 3 of the 12 proposals met the deadline.",
      "Wind gusts of 70 mph knocked out power to 120,000 homes.",
      "The vote was delayed until the 2nd week of June.",
      "The agency's budget grew from $4.1 billion in 2010 to $6 billion.",
      "The trail climbs 1,200 ft. over 3.5 miles.",
  };
  return sentences;
}

// Times every sentence on its own, the copy's release included; the counter median_us is
// the median of all those times.
template <typename Read>
void medianSentence(benchmark::State& state, Read read) {
  // Collects across all iterations, 50 entries for each, so two iterations give a median over 100
  // times.
  std::vector<double> micros;
  for (auto _ : state) {
    for (const auto& sentence : news()) {
      const auto start = std::chrono::steady_clock::now();
      // What read returns is a temporary that dies at the end of this statement, before the clock
      // is read again, so its destruction is timed as well. DoNotOptimize keeps the compiler from
      // dropping a call whose result is otherwise unused.
      benchmark::DoNotOptimize(read(sentence.c_str()));
      const auto end = std::chrono::steady_clock::now();
      // Stored after the second clock reading, so growth of the vector does not count towards any
      // sentence.
      micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
  }
  // Puts only the middle element in its sorted place, which is cheaper than a full sort. With 50
  // times the index is 25, the 26th smallest, so an even count gives the upper of the two middle
  // values rather than their mean.
  std::nth_element(micros.begin(), micros.begin() + micros.size() / 2, micros.end());
  state.counters["median_us"] = micros[micros.size() / 2];
}

// The length of a C entry's result, which is released at once.
std::size_t taken(char* result) {
  // Must come before the release, as the text is gone afterwards. A null result counts as length
  // 0.
  const std::size_t length = result ? std::strlen(result) : 0;
  tp_free_string(result);
  return length;
}

// No call is made ahead of the timing, so one-time work in the first call lands in the first
// sample. A single slow sample hardly moves the median, though it does raise the time column.
void BM_EnglishFstEntry(benchmark::State& state) {
  medianSentence(state, [](const char* text) { return taken(tp_tn_fst(text, "en")); });
}
// The time column is for an iteration of 50 sentences: at 60 µs each it shows about 3,000 µs,
// while median_us shows 60. Compare median_us with a target set per sentence.
BENCHMARK(BM_EnglishFstEntry)->Unit(benchmark::kMicrosecond);

// Uses the same wrapper as the benchmark above, so the length count and the release weigh equally
// on both C entries.
void BM_EnglishSentencePath(benchmark::State& state) {
  medianSentence(state, [](const char* text) { return taken(tp_tn_normalize_sentence(text)); });
}
BENCHMARK(BM_EnglishSentencePath)->Unit(benchmark::kMicrosecond);

// Reference: the embedded English grammars on the same sentences, loaded before timing.
void BM_EnglishGrammarsReference(benchmark::State& state) {
  // Held by reference, so the grammars loaded below belong to the same object that the timed calls
  // use.
  auto& grammars = text_processing::fst::LanguageGrammars::embedded();
  // Looked up once outside the timing. The result is dereferenced unchecked, so the code given
  // here must be one that findLanguage knows.
  const auto english = *text_processing::fst::findLanguage("en");
  // Called only for its effect: it has the grammars loaded now, so that the first timed sentence
  // does not carry the load.
  grammars.get(english);
  medianSentence(state, [&](const char* text) { return grammars.normalize(english, text); });
}
BENCHMARK(BM_EnglishGrammarsReference)->Unit(benchmark::kMicrosecond);

}  // namespace

QUEDRA_BENCHMARK_MAIN_WITHOUT_MODELS()
