// Encoding English-like prose with a byte-level BPE tokenizer of realistic size: a generated
// vocabulary of about 50 000 merges (every word of a generated 5 200-word lexicon built up
// letter by letter, with and without its leading space) and a Whisper-style pipeline
// (added tokens, ByteLevel pre-tokenizer, the model). Reports bytes_per_second of text on one
// core. Run from build/bench/tallow/:
//   ./bench_tallow_tokenizer_encode
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Tallow/config/Config.hpp"
#include "Tallow/tokenizers/ByteLevelAlphabet.hpp"
#include "Tallow/tokenizers/PreTrainedTokenizer.hpp"
#include "bench/support/BenchmarkMain.hpp"

namespace {

// Builds a synthetic tokenizer and a text for it in memory, then times how fast the whole text is
// encoded. The word list feeds both sides: Fixture derives the vocabulary and merges from it and
// draws the prose from it, so lower-case words can merge fully. Words are one to three syllables;
// single syllables give at most 18 × 8 × 9 = 1,296 spellings, so reaching 5,200 distinct ones
// depends on the longer words. The set drops duplicates, and the non-empty vowels mean that no
// word is empty. One generator serves words and prose, so changing the number of draws here
// changes the text too.
std::vector<std::string> lexicon(std::mt19937& random) {
  const char* onsets[] = {"",  "b", "c", "d", "f", "g",  "h",  "l", "m",
                          "n", "p", "r", "s", "t", "th", "st", "w", "pr"};
  const char* vowels[] = {"a", "e", "i", "o", "u", "ea", "ou", "ai"};
  const char* codas[] = {"", "n", "r", "s", "t", "nd", "ng", "ll", "ck"};
  std::set<std::string> words;
  std::uniform_int_distribution<int> syllables(1, 3);
  while (words.size() < 5200) {
    std::string word;
    for (int n = syllables(random); n > 0; --n)
      word += std::string(onsets[random() % std::size(onsets)]) + vowels[random() % std::size(vowels)] +
              codas[random() % std::size(codas)];
    words.insert(word);
  }
  return {words.begin(), words.end()};
}

struct Fixture {
  Fixture() {
    std::mt19937 random(7);
    const auto words = lexicon(random);
    nlohmann::json vocab = nlohmann::json::object();
    int next = 0;
    for (const auto& symbol : tallow::byte_level::byteEncoder()) vocab[symbol] = next++;
    nlohmann::json merges = nlohmann::json::array();
    // Words with a common beginning ask for the same pairs. "ban" and "band" both need "b a" and
    // "ba n", and only the first request may add a merge.
    std::set<std::pair<std::string, std::string>> seen;
    // Adds the merges that join the characters from left to right: "ban" gives "b a", then "ba n".
    // A merge's place in the list is its rank, and each left part is listed before the merge that
    // uses it. Needs at least one character.
    auto build = [&](const std::vector<std::string>& characters) {
      std::string left = characters[0];
      for (std::size_t i = 1; i < characters.size(); ++i) {
        if (seen.insert({left, characters[i]}).second) {
          merges.push_back(left + " " + characters[i]);
          if (!vocab.contains(left + characters[i])) vocab[left + characters[i]] = next++;
        }
        // Grows even when the pair was already known, since the next pair needs the whole prefix
        // on its left.
        left += characters[i];
      }
    };
    for (const auto& word : words) {
      std::vector<std::string> characters;
      // One byte is one symbol here, which holds because the lexicon is made of ASCII letters
      // only.
      for (const char c : word) characters.emplace_back(1, c);
      build(characters);
      // The symbol for the leading space takes two bytes, so it goes in as one element; split by
      // char it would not match the vocabulary.
      characters.insert(characters.begin(), "\xC4\xA0");
      build(characters);
    }
    mergeCount = merges.size();
    // After the last merge, next is one past the highest id in use, so the added token gets a free
    // one.
    const nlohmann::json data = {
        {"added_tokens", {{{"id", next}, {"content", "<|endoftext|>"}, {"special", true}}}},
        {"pre_tokenizer", {{"type", "ByteLevel"}, {"add_prefix_space", false}}},
        {"decoder", {{"type", "ByteLevel"}}},
        {"model", {{"type", "BPE"}, {"vocab", vocab}, {"merges", merges}}}};
    tokenizer = std::make_unique<tallow::PreTrainedTokenizer>(
        tallow::Config::fromJsonTree({{"tokenizer_class", "WhisperTokenizer"}}),
        tallow::Config::fromJsonTree(data), true);
    // Prose: mostly lexicon words, some unseen ones, punctuation, numbers and line breaks.
    while (text.size() < 1'000'000) {
      std::string sentence;
      for (int n = 5 + static_cast<int>(random() % 12); n > 0; --n) {
        if (!sentence.empty()) sentence += ' ';
        // About one word in twenty is a number. No merge contains a digit, so numbers stay in
        // single symbols and cost more tokens than words of the same length.
        sentence += random() % 20 == 0 ? std::to_string(random() % 2000) : words[random() % words.size()];
        if (random() % 9 == 0) sentence += ',';
      }
      // A sentence has at least five words, so the first character exists. The merges are
      // lower-case, so a capitalized word cannot merge into one token.
      sentence[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence[0])));
      text += sentence + (random() % 6 == 0 ? ".\n" : ". ");
    }
  }
  std::unique_ptr<tallow::PreTrainedTokenizer> tokenizer;
  std::string text;
  std::size_t mergeCount = 0;
};

void BM_EncodeProse(benchmark::State& state) {
  // The library may call this function several times to settle the iteration count. The static
  // keeps the costly build to one, made before the timed loop.
  static const Fixture fixture;
  std::size_t tokens = 0;
  for (auto _ : state) {
    const auto ids = fixture.tokenizer->encode(fixture.text, false);
    tokens = ids.size();
    benchmark::DoNotOptimize(ids.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fixture.text.size()));
  state.counters["merges"] = static_cast<double>(fixture.mergeCount);
  state.counters["tokens"] = static_cast<double>(tokens);
}
BENCHMARK(BM_EncodeProse)->Unit(benchmark::kMillisecond);

}  // namespace

QUEDRA_BENCHMARK_MAIN_WITHOUT_MODELS()
