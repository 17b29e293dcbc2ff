/*
 * Streams coded audio through the sliding-window recognizer with vocabulary boosting on, and
 * checks that a term the recognizer mishears is replaced in the confirmed text. Two scripted
 * models listen to the same samples: the recognizer reads a code as "kedra", while the keyword
 * model spells "quedra" at the same place. The manager is given its models, then the boosting
 * session, and only then audio. The updates are read to their end after the stream is finished.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Rivulet/asr/parakeet/slidingwindow/SlidingWindowAsrManager.hpp"
#include "Rivulet/vocabulary/spotting/VocabularyBoostingSession.hpp"
#include "tests/Rivulet/asr/parakeet/slidingwindow/SlidingWindowTestConfig.hpp"
#include "tests/Rivulet/support/CtcTestModels.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/parakeet/ParakeetTestModels.hpp"

namespace rivulet {
namespace {

using testing::slidingWindowTestConfig;
using testing_support::parakeet::AudioCodedModelSet;
using testing_support::parakeet::CodedAudio;
using Update = SlidingWindowTranscriptionUpdate;

constexpr std::int64_t kMisheard = 103;  // the recognizer's "kedra"

AudioCodedModelSet codedSet() {
  return AudioCodedModelSet(
      {{101, "\u2581the", 2, 0.95f}, {102, "\u2581flew", 3, 0.95f}, {kMisheard, "\u2581kedra", 4, 0.95f}});
}

// The keyword model hears "quedra" where the recognizer's code for "kedra" starts, one
// letter a frame, and blanks elsewhere.
testing::FrameClasses hearsQuedra(float misheardCode) {
  return [misheardCode](const std::vector<float>& means) {
    const std::vector<std::int64_t> letters = testing::ctcLetterIds("quedra");
    std::vector<std::int64_t> classes(means.size(), testing::kCtcBlank);
    // A word's code can fill several frames, so a start is a frame that matches while the one
    // before it does not. If frames 5 to 8 carry the code, only 5 is a start, and the six letters
    // go to frames 5 to 10. The bound on t + k cuts the spelling off at the end of the input.
    for (std::size_t t = 0; t < means.size(); ++t) {
      const bool starts = std::fabs(means[t] - misheardCode) < 1e-4f &&
                          (t == 0 || std::fabs(means[t - 1] - misheardCode) >= 1e-4f);
      if (!starts) continue;
      for (std::size_t k = 0; k < letters.size() && t + k < means.size(); ++k) classes[t + k] = letters[k];
    }
    return classes;
  };
}

TEST(SlidingWindowVocabularyBoostingTest, AConfirmedWindowHasAMisrecognizedTermReplaced) {
  testing_support::TemporaryDirectory directory;
  const AudioCodedModelSet set = codedSet();
  set.write(directory.path() / "set");
  const AsrModels models =
      testing_support::parakeet::loadModelSet(directory.path() / "set", set.layout(), AsrModelVersion::v3);

  // Words all along, so every window adds confident text; "kedra" falls in a window that
  // starts well after the stream's start.
  CodedAudio audio(set);
  audio.silence(10);
  for (int k = 0; k < 6; ++k) audio.say(101).silence(3).say(102).silence(5);
  const std::int64_t misheardAt = audio.frames();
  audio.say(kMisheard).silence(5);
  for (int k = 0; k < 4; ++k) audio.say(101).silence(3).say(102).silence(5);
  audio.silence(10);
  // Frame 60 is 40 frames of left context plus a centre of 20, or 60 * 1280 / 16000 = 4.8 s, which
  // is past the 3 s needed before text may be confirmed.
  ASSERT_GT(misheardAt, 60);

  // The term carries the same letter ids that the scripted keyword model answers with, so the two
  // can match.
  std::vector<CustomVocabularyTerm> terms;
  terms.emplace_back("Quedra", std::nullopt, std::nullopt, std::nullopt, testing::ctcLetterIds("quedra"));
  const auto ctcModels = testing::scriptedCtcModels(
      directory.path() / "ctc", hearsQuedra(set.codeValue(kMisheard)), AudioCodedModelSet::kSamplesPerFrame);

  SlidingWindowAsrManager manager(slidingWindowTestConfig());
  manager.loadModels(models);
  manager.configureVocabularyBoosting(
      VocabularyBoostingSession::create(CustomVocabularyContext::withDefaults(terms), ctcModels));
  auto updates = manager.transcriptionUpdates();
  manager.startStreaming(AudioSource::microphone);
  const std::vector<float> samples = audio.samples();
  // Pieces of 1600 samples are 0.1 s each and do not line up with the 1280-sample frames. The last
  // piece may be shorter.
  for (std::size_t at = 0; at < samples.size(); at += 1600) {
    const std::size_t count = std::min<std::size_t>(1600, samples.size() - at);
    manager.streamAudio(platform::PcmBuffer::monoFloat(std::span(samples).subspan(at, count), 16000));
  }
  const std::string text = manager.finish();

  std::vector<Update> received;
  while (auto update = updates.next()) received.push_back(std::move(*update));
  const auto replaced = std::find_if(received.begin(), received.end(), [](const Update& update) {
    return update.text.find("Quedra") != std::string::npos;
  });
  ASSERT_NE(replaced, received.end());
  EXPECT_TRUE(replaced->isConfirmed);
  // The replacement changes the text alone: the update still lists the token the recognizer heard.
  EXPECT_NE(std::find(replaced->tokenIds.begin(), replaced->tokenIds.end(), kMisheard),
            replaced->tokenIds.end());
  // "Quedra" does not contain "kedra", so this search finds the misheard word and not its
  // replacement.
  for (const Update& update : received)
    EXPECT_EQ(update.text.find("kedra"), std::string::npos) << update.text;
  EXPECT_NE(manager.confirmedTranscript().find("the flew Quedra the flew"), std::string::npos)
      << manager.confirmedTranscript();
  EXPECT_NE(text.find("Quedra"), std::string::npos) << text;
  EXPECT_EQ(text.find("kedra"), std::string::npos) << text;
}

}  // namespace
}  // namespace rivulet
