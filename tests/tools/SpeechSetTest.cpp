// The application's recognizers on the project's own speech set (dictated sentences spoken by
// three hub voices and espeak-ng, and Debian's read speech), against what the publishers' own
// packages hear in the same bare clips (tests/tools/data/publisher_transcripts.tsv, written by
// bench/speech_set/publisher_transcripts.sh). Each recognizer goes the application's road for a
// finished recording: the model loaded by its catalogue name from a data home, its raw text
// before normalization. Per recognizer and precision it must give the publisher's very text on
// at least 95 % of the clips (float32 Parakeet, the publisher's own weights and decoding rule:
// on every clip), end with words nobody said no more often than the publisher, and stay within
// half a point of the publisher's word error rate against the sentences.
//
// The set is what QUEDRA_SPEECH_SET names: the fixture's subset in a build, the whole set when
// run by hand on a folder make_speech_set.sh made. Every clip is printed where the two differ.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "Quedra/speech/TranscriptionEngine.hpp"
#include "Quedra/speech/registry/LocalSpeech.hpp"
#include "tests/support/ScopedEnvironment.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/tools/SpeechSet.hpp"
#include "tests/tools/WordErrorRate.hpp"

namespace rivulet {
namespace {

namespace fs = std::filesystem;
using testing::SpeechClip;
using testing::WordErrors;

constexpr double kLeastEqualShare = 0.95;
constexpr double kWordErrorRateMargin = 0.005;

fs::path fromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value ? fs::path(value) : fs::path();
}

// Why `marker` (a fixture's note that the hub did not serve something) says a set is
// missing, or nothing.
std::string unavailable(const fs::path& marker) {
  std::ifstream in(marker);
  if (!in) return "";
  std::string reason;
  std::getline(in, reason);
  return reason.empty() ? "not served" : reason;
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// One recognizer's figures over the clips.
struct Figures {
  std::size_t clips = 0;
  std::size_t equal = 0;            // the publisher's text, exactly
  std::size_t unspokenEndings = 0;  // clips ending on words nobody said
  WordErrors errors;                // against the sentences

  void add(const std::string& sentence, const std::string& heard) {
    ++clips;
    errors += testing::wordErrors(sentence, heard);
    if (testing::trailingWords(sentence, heard) > 0) ++unspokenEndings;
  }
};

struct Recognizer {
  const char* label;
  const char* model;        // the catalogue's name
  const char* served;       // the real-checkpoint fixture's name of the set
  fs::path folder;          // the set under the fixture's folder
  fs::path dataHomeFolder;  // where the application looks for it under a data home
  const char* column;       // the publisher's, in the table
  bool everyClipEqual;
};

Recognizer parakeet(bool int8) {
  const char* served = int8 ? "parakeet-int8" : "parakeet-float32";
  return {int8 ? "Parakeet v3 int8" : "Parakeet v3 float32",
          "parakeet-tdt-0.6b-v3",
          served,
          fs::path(served) / "parakeet-tdt-0.6b-v3",
          fs::path("Rivulet") / "Models" / "parakeet-tdt-0.6b-v3",
          "parakeet",
          !int8};
}

Recognizer whisperTiny() {
  const fs::path models =
      fs::path("Quedra") / "models" / "kestrelinc" / "susurra-coreml" / "openai_whisper-tiny.en";
  return {"Whisper tiny.en",
          "openai_whisper-tiny.en",
          "app-whisper",
          fs::path("app-data") / models,
          models,
          "whisper",
          false};
}

void printFigures(const char* label, const Figures& ours, const Figures& publisher) {
  std::printf(
      "%-20s %4zu clips  equal %4zu (%5.1f %%)  unspoken endings %3zu (publisher %3zu)  "
      "WER raw %5.2f %% (%zu of %zu words; publisher %5.2f %%, %zu)\n",
      label, ours.clips, ours.equal,
      100.0 * static_cast<double>(ours.equal) / static_cast<double>(ours.clips), ours.unspokenEndings,
      publisher.unspokenEndings, 100.0 * ours.errors.rate(), ours.errors.errors, ours.errors.words,
      100.0 * publisher.errors.rate(), publisher.errors.errors);
  std::fflush(stdout);
}

void compareWithThePublisher(const Recognizer& recognizer) {
  const fs::path checkpoints = fromEnvironment("QUEDRA_REAL_CHECKPOINTS");
  const fs::path set = fromEnvironment("QUEDRA_SPEECH_SET");
  if (checkpoints.empty() || set.empty())
    GTEST_SKIP() << "QUEDRA_REAL_CHECKPOINTS or QUEDRA_SPEECH_SET is not set";
  if (const std::string why = unavailable(set / "unavailable"); !why.empty())
    GTEST_SKIP() << "the speech set could not be made here: " << why;
  if (const std::string why = unavailable(checkpoints / (std::string(recognizer.served) + ".unavailable"));
      !why.empty())
    GTEST_SKIP() << recognizer.served << " is not served by the model hub here: " << why;

  const std::vector<SpeechClip> clips = testing::speechSetClips(set);
  const auto table = testing::publisherTranscripts(QUEDRA_PUBLISHER_TRANSCRIPTS);
  ASSERT_TRUE(table.contains(recognizer.column))
      << "the publishers' table has no " << recognizer.column << " column";
  const auto& published = table.at(recognizer.column);

  // A data home holding this one set, where the application's catalogue looks for it.
  const testing_support::TemporaryDirectory scratch;
  const fs::path link = scratch / "data" / recognizer.dataHomeFolder;
  fs::create_directories(link.parent_path());
  fs::create_directory_symlink(checkpoints / recognizer.folder, link);
  testing_support::ScopedEnvironment environment;
  environment.set("XDG_DATA_HOME", (scratch / "data").string())
      .set("XDG_CONFIG_HOME", (scratch / "config").string())
      .set("XDG_CACHE_HOME", (scratch / "cache").string());
  const std::shared_ptr<quedra::TranscriptionEngine> engine =
      quedra::LocalSpeech::load(recognizer.model, [](const std::string&) {});

  Figures ours, publisher;
  for (const SpeechClip& clip : clips) {
    const auto entry = published.find(clip.name);
    ASSERT_NE(entry, published.end()) << "the publishers' table has no " << clip.name
                                      << " (bench/speech_set/publisher_transcripts.sh writes it again)";
    const std::string heard = trimmed(engine->transcribe(clip.file, "en", std::stop_token()));
    const std::string theirs = trimmed(entry->second);
    ours.add(clip.sentence, heard);
    publisher.add(clip.sentence, theirs);
    if (heard == theirs)
      ++ours.equal;
    else
      std::printf("%s %s: \"%s\" where the publisher heard \"%s\" (said: \"%s\")\n", recognizer.label,
                  clip.name.c_str(), heard.c_str(), theirs.c_str(), clip.sentence.c_str());
  }
  publisher.equal = publisher.clips;
  printFigures(recognizer.label, ours, publisher);

  ASSERT_GT(ours.clips, 0u);
  EXPECT_GE(static_cast<double>(ours.equal), kLeastEqualShare * static_cast<double>(ours.clips))
      << "fewer than 95 % of the clips give the publisher's text";
  if (recognizer.everyClipEqual) {
    EXPECT_EQ(ours.equal, ours.clips) << "the publisher's weights decode otherwise";
  }
  EXPECT_LE(ours.unspokenEndings, publisher.unspokenEndings) << "more clips end on words nobody said";
  EXPECT_LE(std::fabs(ours.errors.rate() - publisher.errors.rate()), kWordErrorRateMargin)
      << "the word error rate is not within half a point of the publisher's";
}

TEST(SpeechSetTest, ParakeetInt8GivesThePublishersText) { compareWithThePublisher(parakeet(true)); }

TEST(SpeechSetTest, ParakeetFloat32GivesThePublishersText) { compareWithThePublisher(parakeet(false)); }

TEST(SpeechSetTest, WhisperTinyGivesThePublishersText) { compareWithThePublisher(whisperTiny()); }

}  // namespace
}  // namespace rivulet
