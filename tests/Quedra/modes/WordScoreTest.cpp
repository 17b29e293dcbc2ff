// The scoring helpers: word splitting, word distance and error, digests, the CPU clock,
// and the evaluation mode's argument parsing and record lines.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>

#include "Quedra/modes/CpuClock.hpp"
#include "Quedra/modes/EvalArguments.hpp"
#include "Quedra/modes/EvalRecord.hpp"
#include "Quedra/modes/FileDigest.hpp"
#include "Quedra/modes/WordScore.hpp"
#include "tests/Quedra/stores/ResourceLimit.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace quedra {
namespace {

using Words = std::vector<std::string>;

// The typographic apostrophe U+2019 splits a word where the plain one does not. A combining accent
// stays with its letter. Lower-casing never changes the spelling, so "STRASSE" and "straße" remain
// different words, and the Roman numeral U+2167 becomes its small form U+2177.
TEST(WordScoreTest, WordsAreLowerCasedAndSplitAtEverythingButLettersMarksNumbersAndApostrophes) {
  const struct {
    std::string text;
    Words words;
  } cases[] = {
      {"Don't stop, OK?", {"don't", "stop", "ok"}},
      {"it's 5 o'clock", {"it's", "5", "o'clock"}},
      {"it\u2019s", {"it", "s"}},
      {"", {}},
      {"  ,.;  ", {}},
      {"\u00C9T\u00C9 caf\u00E9", {"\u00E9t\u00E9", "caf\u00E9"}},
      {"e\u0301 x", {"e\u0301", "x"}},
      {"STRASSE-stra\u00DFe", {"strasse", "stra\u00DFe"}},
      {"a\tb\nc", {"a", "b", "c"}},
      {"\u0663\u0664 \u2167", {"\u0663\u0664", "\u2177"}},
  };
  for (const auto& c : cases) EXPECT_EQ(LivePreviewBench::words(c.text), c.words) << c.text;
}

// The error is 100 * distance / reference words. "a x c" against "a b c" is one change in three
// words, 33.3 percent. Surplus words can push it past 100: five words against one are four
// deletions, 400 percent. An empty reference leaves nothing to divide by, so it gives 0 when both
// sides are empty and 100 otherwise.
TEST(WordScoreTest, WordErrorIsTheWordDistanceInPercentOfTheReference) {
  const struct {
    // The order matters because only the reference is the divisor: swapping the sides of the 400
    // percent case would give 4 of 5 words, 80 percent.
    std::string hypothesis, reference;
    double percent;
  } cases[] = {
      {"", "", 0},
      {"a", "", 100},
      {"", "one two", 100},
      {"Hello, WORLD!", "hello world", 0},
      {"the cat sat", "the cat sat down", 25},
      {"a b c d e", "a", 400},
      {"a x c", "a b c", 100.0 / 3},
      {"b c", "a b c", 100.0 / 3},
      {"c b a", "a b c", 200.0 / 3},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(LivePreviewBench::wordError(c.hypothesis, c.reference), c.percent)
        << c.hypothesis << " / " << c.reference;
  // The distance counts whole words, so "kitten" and "sitting" are one substitution however many
  // letters differ. "a b c d" becomes "b c d e" by dropping "a" and adding "e", 2 steps, where
  // comparing position by position would count 4.
  const struct {
    Words hypothesis, reference;
    std::size_t distance;
  } distances[] = {
      {{}, {}, 0},
      {{"a", "b"}, {}, 2},
      {{}, {"a", "b", "c"}, 3},
      {{"kitten"}, {"sitting"}, 1},
      {{"a", "b", "c", "d"}, {"b", "c", "d", "e"}, 2},
      {{"x", "a", "y"}, {"a"}, 2},
  };
  for (const auto& d : distances)
    EXPECT_EQ(LivePreviewBench::wordDistance(d.hypothesis, d.reference), d.distance);
}

TEST(WordScoreTest, DigestsAreLowerCaseHexOfSha256AndTheCpuClockAdvances) {
  EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256HexOfFile("/nonexistent/quedra-file"), std::nullopt);
  // A directory can be opened for reading on Linux and fails only when it is read. That failure
  // must give no digest, or the directory would pass for an empty file.
  EXPECT_EQ(sha256HexOfFile("/"), std::nullopt);

  const double before = LivePreviewBench::cpuSeconds();
  // The volatile variable keeps the compiler from dropping the loop, which has to burn processor
  // time for the clock to move; sleeping would not do that.
  volatile double sink = 0;
  for (int i = 0; i < 20'000'000; ++i) sink = sink + i * 0.5;
  EXPECT_GT(LivePreviewBench::cpuSeconds(), before);
}

// The process's mapped size in bytes (VmSize of /proc/self/status, in kB).
rlim_t mappedBytes() {
  std::ifstream status("/proc/self/status");
  // The prefix is 7 characters long. stoull skips the blanks after it and stops before " kB", so
  // "VmSize:   2048 kB" gives 2048 * 1024 = 2097152 bytes.
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmSize:")) return static_cast<rlim_t>(std::stoull(line.substr(7))) * 1024;
  return 0;
}

TEST(WordScoreTest, FileDigestsAreReadInBlocksAndNeverHoldTheWholeFile) {
  testing_support::TemporaryDirectory folder;
  // Around the 64 KiB reads: each block boundary, and the bytes differ from block to block.
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{65535}, std::size_t{65536},
                                 std::size_t{65537}, std::size_t{3 * 65536 + 17}}) {
    // 131 * 65536 is a multiple of 256, so i * 131 alone would repeat the same bytes in every
    // block. Adding the block number i / 65536 makes block 1 start with 1 instead of 0, and a
    // block read twice or out of order then changes the digest. The largest size is three full
    // blocks and a tail of 17 bytes.
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 65536) & 0xff);
    const auto path = folder / ("bytes-" + std::to_string(size));
    testing_support::writeFile(path, bytes);
    EXPECT_EQ(sha256HexOfFile(path), sha256Hex(bytes)) << size;
  }
  // An hours-long evaluation file, as zeros the file system does not store, digested with
  // a quarter of its size to spare: read whole, it would not fit.
  const auto huge = folder / "one gibibyte.wav";
  { std::ofstream touch(huge); }
  // resize_file needs an existing file, which is why an empty one is created and closed first. The
  // added gibibyte reads as zeros.
  std::filesystem::resize_file(huge, std::uintmax_t{1} << 30);
  // Declared outside the inner block so that the result outlives the limit, and the comparison
  // with its allocations runs after capped is gone.
  std::optional<std::string> digest;
  {
    // RLIMIT_AS caps the whole address space, including what the process has already mapped. The
    // current size is therefore added, which leaves 256 MiB for new mappings.
    const testing::ResourceLimit capped(RLIMIT_AS, mappedBytes() + (std::size_t{256} << 20));
    digest = sha256HexOfFile(huge);
  }
  EXPECT_EQ(digest, "49bc20df15e412a64472421e13fe86ff1c5165e18b2afccf160d4dc19fe68a14");
}

// At least a model and one path must remain once the options are taken out. "--vocabulary" may
// stand anywhere after the mode flag, needs a value, and the last one wins. Other words are taken
// by position even if they look like options: "--other" becomes the model and a second
// "--eval-transcribe" becomes a path.
TEST(EvalArgumentsTest, ParsesModelVocabularyAndPathsOrRefusesUsage) {
  using Args = std::vector<std::string>;
  const struct {
    Args arguments;
    std::optional<EvalArguments> parsed;
  } cases[] = {
      {{"quedra", "--eval-transcribe"}, std::nullopt},
      {{"quedra"}, std::nullopt},
      {{"quedra", "--eval-transcribe", "m"}, std::nullopt},
      {{"quedra", "--eval-transcribe", "m", "a.wav", "--vocabulary"}, std::nullopt},
      {{"quedra", "--eval-transcribe", "--vocabulary", "v.json"}, std::nullopt},
      {{"quedra", "--eval-transcribe", "m", "a.wav", "b.wav"},
       EvalArguments{"m", std::nullopt, {"a.wav", "b.wav"}}},
      {{"quedra", "--eval-transcribe", "--vocabulary", "1.json", "m", "a.wav", "--vocabulary", "2.json"},
       EvalArguments{"m", "2.json", {"a.wav"}}},
      {{"x", "--eval-transcribe", "--other", "m", "--eval-transcribe"},
       EvalArguments{"--other", std::nullopt, {"m", "--eval-transcribe"}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(EvalArguments::parse(c.arguments), c.parsed) << ::testing::PrintToString(c.arguments);
}

TEST(EvalRecordTest, JsonLinesSortKeysOmitAbsentFieldsKeepSlashesAndDecodeBack) {
  // The record is filled by position, so a field added or moved in EvalRecord shifts the values
  // here and in the second record.
  EvalRecord speech{"a.wav",
                    "ab",
                    "1/2 cup",
                    "1/2 cup",
                    false,
                    EvalOutcome::speech,
                    std::nullopt,
                    "m",
                    "1.0",
                    "rev",
                    EvalVocabularySource::scratch,
                    0.5,
                    0.25,
                    0.125};
  // The expected text has no line break at its end, so whoever prints the records has to add one.
  EXPECT_EQ(
      speech.jsonLine(),
      R"({"appVersion":"1.0","buildRevision":"rev","file":"a.wav","fileSha256":"ab","final":"1/2 cup",)"
      R"("loadSeconds":0.5,"model":"m","normalizationFailed":false,"normalizeSeconds":0.125,"outcome":"speech",)"
      R"("raw":"1/2 cup","transcribeSeconds":0.25,"vocabularySource":"scratch"})");
  EvalRecord failed{"b.wav",
                    std::nullopt,
                    std::nullopt,
                    std::nullopt,
                    false,
                    EvalOutcome::error,
                    "boom",
                    "m",
                    "unversioned",
                    "unknown",
                    EvalVocabularySource::scratchEmpty,
                    2,
                    std::nullopt,
                    std::nullopt};
  // The four absent values leave no key behind, not even a null. The load time of 2 is written as
  // 2.0 because it is a floating-point number.
  EXPECT_EQ(
      failed.jsonLine(),
      R"({"appVersion":"unversioned","buildRevision":"unknown","error":"boom","file":"b.wav","loadSeconds":2.0,)"
      R"("model":"m","normalizationFailed":false,"outcome":"error","vocabularySource":"scratchEmpty"})");
  for (const auto& record : {speech, failed}) EXPECT_EQ(EvalRecord::fromJsonLine(record.jsonLine()), record);
  // Valid JSON that lacks required fields and text that is not JSON both come back as no record,
  // without an exception.
  EXPECT_EQ(EvalRecord::fromJsonLine(R"({"file":"a.wav"})"), std::nullopt);
  EXPECT_EQ(EvalRecord::fromJsonLine("not json"), std::nullopt);
}

}  // namespace
}  // namespace quedra
