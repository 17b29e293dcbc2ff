// The publishers' real checkpoints, fetched from the model hub and converted by the fixture
// (fetch_real_checkpoints), on real read speech: Debian's pocketsphinx-testdata recordings,
// whose transcriptions are the references. Each recognizer, through its package's own API and
// through the application's evaluation road, stays within a word error rate near the one its
// publisher reports on read English, and Parakeet's int8 form loses at most a word to its
// float32 form; a window padded after a recording decodes as the bare recording, and a long
// dictation of joined recordings gives the text of its file. A checkpoint the hub does not
// serve here is reported as skipped.
//
// The recordings hold 92 words, so one word is about one point of error rate. The readers'
// own slips stay in the references ("a more a amiable": one word the best model leaves out),
// and the cards are read words in isolation, where one misheard word ("clubs" heard as
// "cloves") is not a fault of the conversion. The bounds leave room for those few words and
// no more: a front end, tokenizer or decode rule gone wrong costs tens of points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "Quedra/capture/CaptureWriter.hpp"
#include "Quedra/modes/EvalRunner.hpp"
#include "Quedra/speech/parakeet/ParakeetEarlyTranscription.hpp"
#include "Quedra/speech/parakeet/ParakeetEngine.hpp"
#include "Rivulet/asr/ASRConstants.hpp"
#include "Rivulet/asr/canary/CanaryManager.hpp"
#include "Rivulet/asr/canary/CanaryModels.hpp"
#include "Rivulet/asr/parakeet/AsrManager.hpp"
#include "Rivulet/asr/parakeet/AsrModels.hpp"
#include "Rivulet/audio/AudioConverter.hpp"
#include "Susurra/main/Susurra.hpp"
#include "platform/audio/PcmBuffer.hpp"
#include "tests/support/ScopedEnvironment.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/tools/ReadSpeech.hpp"
#include "tests/tools/RealCheckpoints.hpp"
#include "tests/tools/WordErrorRate.hpp"

namespace rivulet {
namespace {

namespace fs = std::filesystem;
using testing::ReadUtterance;
using testing::WordErrors;

// Parakeet TDT 0.6B v3: NVIDIA reports 1.9 % on LibriSpeech test-clean. Here: the reader's
// slip and one card (2 words, 2.2 %) in float32; 5 % is four words.
constexpr double kParakeetBound = 0.05;
// Whisper tiny: OpenAI reports 7.6 % (tiny) and 5.6 % (tiny.en) on LibriSpeech test-clean.
// Here: 6.5 % and 7.6 %, the cards' isolated words most of it ("4 queen of clothes"); 12 %
// is eleven words.
constexpr double kWhisperTinyBound = 0.12;
// Canary 1B v2 in int8, on the two longest passages (41 words): the reader's slip; 3 % is one
// word. A decoder position table laid out otherwise than the weights were trained with drops
// the last word of the first passage ("to do for them" heard as "to do for"), and a wrong
// tensor layout, vocabulary or language prompt misses most of them. Its whole window is
// encoded and each token decoded over the full buffer, so each recording costs about a second
// on two cores: two passages hold enough words for the bound.
constexpr double kCanaryBound = 0.03;
constexpr const char* kCanaryPassages[] = {"sense_and_sensibility_01_austen_64kb-0870",
                                           "sense_and_sensibility_01_austen_64kb-0920"};

fs::path home() { return testing::realCheckpoints(); }

// Empty when the fixture made `name`; else why not, for the skip.
std::string unavailable(const std::string& name) {
  if (home().empty()) return "QUEDRA_REAL_CHECKPOINTS is not set";
  return testing::unavailableReason(home() / (name + ".unavailable"));
}

#define SKIP_UNLESS_SERVED(name)                                             \
  if (const std::string why = unavailable(name); !why.empty()) {             \
    GTEST_SKIP() << name << " is not served by the model hub here: " << why; \
  }

// The word errors of `transcribe` over the recordings (every one by default), each miss
// named in the log.
template <typename Transcribe>
WordErrors score(const std::string& what, Transcribe transcribe,
                 const std::vector<ReadUtterance>& utterances = testing::transcribedSpeech()) {
  WordErrors total;
  for (const ReadUtterance& utterance : utterances) {
    const std::string heard = transcribe(utterance.file);
    const WordErrors errors = testing::wordErrors(utterance.reference, heard);
    if (errors.errors)
      std::printf("%s %s: %zu of %zu words: \"%s\"\n", what.c_str(), utterance.file.filename().c_str(),
                  errors.errors, errors.words, heard.c_str());
    total += errors;
  }
  std::printf("%s: word error rate %.1f %% (%zu of %zu words)\n", what.c_str(), 100.0 * total.rate(),
              total.errors, total.words);
  return total;
}

// Each recording, shorter than a window, is aligned to whole frames with zeros and padded to
// the window; the front end is told the recording's own length, so the window decodes as the
// bare recording alone does, and no recording ends on a word after its reference's last one.
TEST(RealSpeechTest, ParakeetTranscribesReadSpeechInBothPrecisions) {
  SKIP_UNLESS_SERVED("parakeet-int8");
  SKIP_UNLESS_SERVED("parakeet-float32");
  const AudioConverter converter;
  std::map<fs::path, std::string> lastWords;
  for (const ReadUtterance& utterance : testing::transcribedSpeech())
    lastWords[utterance.file] = testing::scoredWords(utterance.reference).back();
  WordErrors byPrecision[2];
  for (int i = 0; i < 2; ++i) {
    const bool int8 = i == 1;
    SCOPED_TRACE(int8 ? "int8" : "float32");
    const auto precision = int8 ? ParakeetEncoderPrecision::int8 : ParakeetEncoderPrecision::float32;
    const fs::path set = home() / (int8 ? "parakeet-int8" : "parakeet-float32") /
                         asr_model_version::folderName(AsrModelVersion::v3, precision);
    const AsrModels models = AsrModels::load(set, std::nullopt, AsrModelVersion::v3, precision);
    ASSERT_EQ(models.vocabulary.size(), 8192u);
    EXPECT_EQ(models.precision, precision);
    AsrManager manager(ASRConfig::defaultConfig(), models);
    byPrecision[i] = score(int8 ? "Parakeet v3 int8" : "Parakeet v3 float32", [&](const fs::path& file) {
      SCOPED_TRACE(file.filename().string());
      TdtDecoderState state(manager.decoderLayerCount());
      const std::vector<float> samples = converter.resampleAudioFile(file);
      const ASRResult windowed = manager.transcribe(std::span<const float>(samples), state);
      EXPECT_LE(samples.size(), static_cast<std::size_t>(ASRConstants::maxModelSamples));
      TdtDecoderState bareState(manager.decoderLayerCount());
      const std::vector<std::int64_t> bare =
          manager
              .executeMLInferenceWithTimings(samples, static_cast<std::int64_t>(samples.size()), std::nullopt,
                                             bareState, {.isLastChunk = true}, std::nullopt)
              .hypothesis.ySequence;
      std::vector<std::int64_t> ids;
      for (const TokenTiming& timing : *windowed.tokenTimings) ids.push_back(timing.tokenId);
      EXPECT_EQ(ids, bare) << "padded: \"" << windowed.text << "\", bare: \""
                           << manager.convertTokensToText(bare) << "\"";
      const std::vector<std::string> heard = testing::scoredWords(windowed.text);
      EXPECT_TRUE(!heard.empty() && heard.back() == lastWords.at(file)) << windowed.text;
      return windowed.text;
    });
    EXPECT_LE(byPrecision[i].rate(), kParakeetBound);
  }
  EXPECT_LE(byPrecision[1].errors, byPrecision[0].errors + 1) << "the int8 encoder loses more than a word";
}

TEST(RealSpeechTest, WhisperTinyTranscribesReadSpeech) {
  SKIP_UNLESS_SERVED("whisper-float32");
  const AudioConverter converter;
  const testing_support::TemporaryDirectory scratch;
  susurra::SusurraConfig config;
  config.modelFolder = (home() / "whisper-float32" / "openai_whisper-tiny").string();
  config.tokenizerFolder = scratch / "tokenizers";
  config.verbose = false;
  config.load = true;
  config.download = false;
  const auto whisper = susurra::Susurra::create(config);
  susurra::DecodingOptions options;
  options.language = "en";
  const WordErrors errors = score("Whisper tiny", [&](const fs::path& file) {
    std::string text;
    for (const auto& result : whisper->transcribe(converter.resampleAudioFile(file), options))
      text += result->text() + " ";
    return text;
  });
  EXPECT_LE(errors.rate(), kWhisperTinyBound);
}

TEST(RealSpeechTest, CanaryTranscribesReadSpeechInInt8) {
  SKIP_UNLESS_SERVED("canary-int8");
  std::vector<ReadUtterance> passages;
  for (const ReadUtterance& utterance : testing::transcribedSpeech())
    for (const char* name : kCanaryPassages)
      if (utterance.file.stem() == name) passages.push_back(utterance);
  ASSERT_EQ(passages.size(), std::size(kCanaryPassages));
  const fs::path set = home() / "canary-int8" / Repo(Repo::canary1bV2).folderName();
  CanaryManager manager(CanaryModels::load(set, CanaryPrecision::int8));
  const WordErrors errors = score(
      "Canary 1B v2 int8", [&](const fs::path& file) { return manager.transcribe(file); }, passages);
  EXPECT_LE(errors.rate(), kCanaryBound);
}

// The recordings one after another, `gap` seconds of silence between them.
std::vector<float> joined(const std::vector<ReadUtterance>& utterances, double gap) {
  const AudioConverter converter;
  std::vector<float> samples;
  for (const ReadUtterance& utterance : utterances) {
    if (!samples.empty()) samples.insert(samples.end(), static_cast<std::size_t>(gap * 16000), 0.0f);
    const std::vector<float> speech = converter.resampleAudioFile(utterance.file);
    samples.insert(samples.end(), speech.begin(), speech.end());
  }
  return samples;
}

// A long dictation of joined read speech gives the text its recording gives as a file: the
// windows decoded while it is recorded join those decoded after it as the file's own do.
TEST(RealSpeechTest, ADictationOfJoinedReadSpeechGivesTheTextOfItsFile) {
  SKIP_UNLESS_SERVED("parakeet-int8");
  const fs::path set = home() / "parakeet-int8" / "parakeet-tdt-0.6b-v3";
  auto models = std::make_shared<const AsrModels>(
      AsrModels::load(set, std::nullopt, AsrModelVersion::v3, ParakeetEncoderPrecision::int8));
  auto manager = std::make_shared<AsrManager>(ASRConfig::defaultConfig(), *models);
  quedra::ParakeetEngine engine(manager, models);
  const testing_support::TemporaryDirectory scratch;
  // The cards first (11 s with their pauses), then the book's passages: 38 s in three
  // windows, the second seam near the passages' "ill disposed. Had he married".
  std::vector<ReadUtterance> order = testing::transcribedSpeech();
  std::rotate(order.begin(), order.end() - 5, order.end());
  const std::vector<float> speech = joined(order, 0.3);
  // Silence before it moves every seam.
  for (const double lead : {0.0, 1.3}) {
    SCOPED_TRACE(lead);
    std::vector<float> samples(static_cast<std::size_t>(lead * 16000), 0.0f);
    samples.insert(samples.end(), speech.begin(), speech.end());
    const fs::path file = scratch.path() / "dictation.wav";
    {
      quedra::CaptureWriter writer(file);
      writer.append(platform::PcmBuffer::monoFloat(samples, 16000));
      writer.finish();
    }
    const std::string asFile = engine.transcribe(file, "en", {});
    const auto early = std::dynamic_pointer_cast<quedra::ParakeetEarlyTranscription>(engine.startEarly({}));
    ASSERT_NE(early, nullptr);
    const std::vector<float> written = quedra::CaptureWriter::asWritten(samples);
    for (std::size_t at = 0; at < written.size(); at += 1600) {
      early->append(
          std::span<const float>(written).subspan(at, std::min<std::size_t>(1600, written.size() - at)));
      early->waitUntilIdle();
    }
    early->finish();
    const std::string dictated = engine.transcribeRecorded(file, "en", {}, early);
    EXPECT_EQ(dictated, asFile);
    EXPECT_GE(early->memo()->foundCount(), 1u);
  }
}

// The application's road: --eval-transcribe loads the model by its catalogue name from the
// data home, as dictation does, and records what it heard before normalization.
TEST(RealSpeechTest, TheApplicationTranscribesWithTheRealSets) {
  struct Case {
    const char* model;
    const char* served;
    double bound;
  };
  const Case cases[] = {{"parakeet-tdt-0.6b-v3", "parakeet-int8", kParakeetBound},
                        {"openai_whisper-tiny.en", "app-whisper", kWhisperTinyBound}};
  std::vector<std::string> files;
  std::vector<std::string> references;
  for (const ReadUtterance& utterance : testing::transcribedSpeech()) {
    files.push_back(utterance.file.string());
    references.push_back(utterance.reference);
  }
  bool ran = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    if (!unavailable(c.served).empty()) continue;
    ran = true;
    const testing_support::TemporaryDirectory scratch;
    testing_support::ScopedEnvironment environment;
    environment.set("XDG_DATA_HOME", (home() / "app-data").string())
        .set("XDG_CONFIG_HOME", (scratch.path() / "config").string())
        .set("XDG_CACHE_HOME", (scratch.path() / "cache").string());
    std::vector<std::string> arguments{"quedra", "--eval-transcribe", c.model};
    arguments.insert(arguments.end(), files.begin(), files.end());
    const fs::path recordsPath = scratch.path() / "records.jsonl";
    std::FILE* records = std::fopen(recordsPath.c_str(), "w");
    ASSERT_NE(records, nullptr);
    const int status = quedra::EvalRunner::runFromCommandLine(arguments, records, stderr);
    std::fclose(records);
    EXPECT_EQ(status, 0);
    std::ifstream in(recordsPath);
    WordErrors total;
    std::size_t index = 0;
    for (std::string line; std::getline(in, line); ++index) {
      ASSERT_LT(index, references.size());
      const auto record = nlohmann::json::parse(line);
      const std::string heard = record.value("raw", "");
      const WordErrors errors = testing::wordErrors(references[index], heard);
      if (errors.errors) std::printf("%s %s: \"%s\"\n", c.model, files[index].c_str(), heard.c_str());
      total += errors;
    }
    EXPECT_EQ(index, references.size());
    std::printf("%s through the application: word error rate %.1f %%\n", c.model, 100.0 * total.rate());
    EXPECT_LE(total.rate(), c.bound);
  }
  if (!ran) GTEST_SKIP() << "the hub serves none of the application's models here";
}

}  // namespace
}  // namespace rivulet
