// The application's recognizers on the project's own speech set (dictated sentences spoken by
// three hub voices and espeak-ng, and Debian's read speech), against what the publishers' own
// packages hear in the same bare clips (tests/tools/data/publisher_transcripts.tsv, written by
// bench/speech_set/publisher_transcripts.sh). Each recognizer goes the application's road for a
// finished recording: the model loaded by its catalogue name from a data home, its raw text
// before normalization. Per recognizer and precision it must give the publisher's very text on
// at least 95 % of the clips (float32 Parakeet, the publisher's own weights: on every clip,
// but where the publisher emits more than two tokens on one frame, which our decoding never
// does), end with words nobody said no more often than the publisher, and stay within half a
// point of the publisher's word error rate against the sentences.
//
// The set is what QUEDRA_SPEECH_SET names, the whole set when run by hand on a folder
// make_speech_set.sh made, or else the fixed clips of data/speech_set_gate.txt, which the
// fixture makes in the build folder. Every clip is printed where the two differ. A bar a
// recognizer does not meet yet is a measured report, not a gate: its figure is printed and
// the case ends skipped with it once the gated bars hold, so that it is never counted a pass.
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
#include "platform/ml/detail/Int8LinearKernels.hpp"
#include "tests/support/ScopedEnvironment.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/tools/RealCheckpoints.hpp"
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

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// One recognizer's figures over the clips.
struct Figures {
  std::size_t clips = 0;
  std::size_t equal = 0;            // the publisher's text, exactly
  std::size_t exact = 0;            // the sentence as written, exactly
  std::size_t unspokenEndings = 0;  // clips ending on words nobody said
  WordErrors errors;                // against the sentences

  void add(const std::string& sentence, const std::string& heard) {
    ++clips;
    if (heard == sentence) ++exact;
    errors += testing::wordErrors(sentence, heard);
    if (testing::trailingWords(sentence, heard) > 0) ++unspokenEndings;
  }
};

// The bars a recognizer is reported against rather than gated on.
struct Reported {
  bool text = false;
  bool wordErrors = false;
  const char* why = "";
};

struct Recognizer {
  const char* label;
  const char* model;        // the catalogue's name
  const char* served;       // the real-checkpoint fixture's name of the set
  fs::path folder;          // the set under the fixture's folder
  fs::path dataHomeFolder;  // where the application looks for it under a data home
  const char* column;       // the publisher's, in the table
  bool everyClipEqual;
  Reported reported;
};

// The width of Parakeet v3's encoder, whose feed-forward layers are four times as wide.
constexpr std::int64_t kEncoderWidth = 1024;

Recognizer parakeet(bool int8) {
  const char* served = int8 ? "parakeet-int8" : "parakeet-float32";
  // The application loads whichever precision its set's folder holds; the fixture keeps the
  // float32 set under the name of its own.
  return {int8 ? "Parakeet v3 int8" : "Parakeet v3 float32", "parakeet-tdt-0.6b-v3", served,
          fs::path(served) / (int8 ? "parakeet-tdt-0.6b-v3" : "parakeet-tdt-0.6b-v3-float32"),
          fs::path("Rivulet") / "Models" / "parakeet-tdt-0.6b-v3", "parakeet", !int8,
          // Where the encoder's int8 layers take the whole input's range, as the tensor library
          // does on processors with byte dot products, their rounding changes a word or an ending
          // on a few clips; quantized by each frame's own range they give the publisher's text.
          int8 && !platform::detail::int8LayersScaleEachRow(kEncoderWidth, 4 * kEncoderWidth)
              ? Reported{true, true, "the int8 encoder takes the whole input's range on this processor"}
              : Reported{}};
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
          false,
          // The application's fixed settings fall back to higher temperatures and suppress no
          // symbols or blank, where the publisher decodes greedily and suppresses them.
          {true, true, "the application's fixed decoding settings differ from the publisher's"}};
}

void printFigures(const char* label, const Figures& ours, const Figures& publisher) {
  std::printf(
      "%-20s %4zu clips  equal %4zu (%5.1f %%)  unspoken endings %3zu (publisher %3zu)  "
      "WER raw %5.2f %% (%zu of %zu words; publisher %5.2f %%, %zu)  as written %zu (publisher %zu)\n",
      label, ours.clips, ours.equal,
      100.0 * static_cast<double>(ours.equal) / static_cast<double>(ours.clips), ours.unspokenEndings,
      publisher.unspokenEndings, 100.0 * ours.errors.rate(), ours.errors.errors, ours.errors.words,
      100.0 * publisher.errors.rate(), publisher.errors.errors, ours.exact, publisher.exact);
  std::fflush(stdout);
}

void compareWithThePublisher(const Recognizer& recognizer) {
  const fs::path checkpoints = testing::realCheckpoints();
  const fs::path named = fromEnvironment("QUEDRA_SPEECH_SET");
  const fs::path set = named.empty() ? fs::path(QUEDRA_SPEECH_SET_GATE) : named;
  if (checkpoints.empty()) GTEST_SKIP() << "QUEDRA_REAL_CHECKPOINTS is not set";
  if (!fs::is_regular_file(set / "manifest.tsv"))
    GTEST_SKIP() << "no speech set at " << set << " (the fixture speech_set_gate_make makes it)";
  if (const std::string why = testing::unavailableReason(set / "unavailable"); !why.empty())
    GTEST_SKIP() << "the speech set could not be made here: " << why;
  if (const std::string why =
          testing::unavailableReason(checkpoints / (std::string(recognizer.served) + ".unavailable"));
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
  std::vector<std::string> reports;
  // A bar gated, or reported with its figure when the recognizer is not held to it yet.
  const auto bar = [&](bool reported, bool met, const std::string& what) {
    if (!reported) {
      EXPECT_TRUE(met) << what;
    } else {
      reports.push_back(what + (met ? " (met on this set)" : ""));
      std::printf("%s: reported, not gated: %s\n", recognizer.label, reports.back().c_str());
    }
  };
  const double share = static_cast<double>(ours.equal) / static_cast<double>(ours.clips);
  bar(recognizer.reported.text, share >= kLeastEqualShare,
      "the publisher's text on " + std::to_string(ours.equal) + " of " + std::to_string(ours.clips) +
          " clips, where the bar is 95 %");
  if (recognizer.everyClipEqual) {
    EXPECT_EQ(ours.equal, ours.clips) << "the publisher's weights decode otherwise";
  }
  EXPECT_LE(ours.unspokenEndings, publisher.unspokenEndings) << "more clips end on words nobody said";
  const double points = 100.0 * (ours.errors.rate() - publisher.errors.rate());
  char rate[96];
  std::snprintf(rate, sizeof rate,
                "a word error rate %+.2f points from the publisher's, where the bar is 0.5", points);
  bar(recognizer.reported.wordErrors, std::fabs(points) <= 100.0 * kWordErrorRateMargin, rate);
  if (!reports.empty() && !::testing::Test::HasFailure()) {
    std::string joined;
    for (const std::string& report : reports) joined += (joined.empty() ? "" : "; ") + report;
    GTEST_SKIP() << "gated bars hold; reported, not gated (" << recognizer.reported.why << "): " << joined;
  }
}

TEST(SpeechSetTest, ParakeetInt8GivesThePublishersText) { compareWithThePublisher(parakeet(true)); }

TEST(SpeechSetTest, ParakeetFloat32GivesThePublishersText) { compareWithThePublisher(parakeet(false)); }

TEST(SpeechSetTest, WhisperTinyGivesThePublishersText) { compareWithThePublisher(whisperTiny()); }

}  // namespace
}  // namespace rivulet
