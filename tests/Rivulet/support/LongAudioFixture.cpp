/*
 * Builds deterministic test speech together with the result that decoding it must give. One symbol
 * table feeds both sides: longAudioModels() writes and loads model sets from it, and speech()
 * encodes sentences with it while collecting the matching tokens, frames, durations and text.
 * expectedTokens() then joins those parallel lists with the table's probabilities. The sample
 * sources at the end serve such samples from memory, either logging their reads or throwing past a
 * limit.
 */
#include "tests/Rivulet/support/LongAudioFixture.hpp"

#include <map>

#include "tests/support/TemporaryDirectory.hpp"

namespace rivulet::testing {
namespace {

using testing_support::parakeet::AudioCodedModelSet;
using testing_support::parakeet::CodedAudio;
using testing_support::parakeet::ModelSetLayout;

// Samples in one frame: at 16000 samples a second this is 80 ms, so 10 seconds make 125 frames.
constexpr std::int64_t kFrame = 1280;
constexpr float kRoomTone = 0.001f;  // RMS above the speech-end floor, code 0 (blank) for the joint

// Each entry is one word as its token ids, so {107, 108} is spoken as two pieces with no silence
// between them. Entry 0 must stay "▁the" and entry 1 another word, because speech() relies on both
// positions.
const std::vector<std::vector<std::int64_t>> kWords = {
    {101}, {103}, {104}, {105}, {106}, {107, 108}, {109, 110}, {111, 112, 113}, {114}, {115}, {116}};
constexpr std::int64_t kSentenceStart = 102;  // "▁The"
constexpr std::int64_t kFullStop = 7883;

// A small deterministic generator, the same on every platform.
struct Lcg {
  std::uint32_t state;
  std::uint32_t next(std::uint32_t bound) {
    // Unsigned arithmetic wraps at 32 bits, which gives the same sequence everywhere. The low 8
    // bits are dropped because in a generator of this kind they repeat after short periods. A
    // bound of zero would divide by zero.
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % bound;
  }
};

}  // namespace

const AudioCodedModelSet& longAudioSet() {
  static const AudioCodedModelSet set({{101, "\u2581the", 1, 0.9f},
                                       {102, "\u2581The", 1, 0.85f},
                                       {103, "\u2581cat", 2, 0.8f},
                                       {104, "\u2581sat", 2, 0.9f},
                                       {105, "\u2581on", 1, 0.95f},
                                       {106, "\u2581mat", 2, 0.7f},
                                       {107, "\u2581wor", 1, 0.9f},
                                       {108, "ld", 1, 0.8f},
                                       {109, "\u2581hel", 1, 0.9f},
                                       {110, "lo", 2, 0.9f},
                                       {111, "\u2581dic", 1, 0.75f},
                                       {112, "ta", 1, 0.8f},
                                       {113, "tion", 2, 0.85f},
                                       {114, "\u2581long", 3, 0.9f},
                                       {115, "\u2581audio", 4, 0.95f},
                                       {116, "\u2581a", 1, 0.6f},
                                       {kFullStop, ".", 1, 1.0f}});
  return set;
}

const AsrModels& longAudioModels(AsrModelVersion version) {
  static testing_support::TemporaryDirectory directory;
  static std::mutex mutex;
  // Kept until the process ends: the models outlive every test.
  static auto* loaded = new std::map<AsrModelVersion, AsrModels>();
  // Held while the set is written and loaded, so a second caller for the same version waits and
  // then finds the finished entry. The returned reference stays valid when the other version is
  // added, since map insertion does not move existing elements.
  std::lock_guard lock(mutex);
  auto found = loaded->find(version);
  if (found != loaded->end()) return found->second;
  const ModelSetLayout layout = version == AsrModelVersion::v2 ? ModelSetLayout::v2() : ModelSetLayout::v3();
  // The same symbols in another layout, so one recording has the same expected tokens for either
  // version.
  const AudioCodedModelSet set(longAudioSet().symbols(), layout);
  const auto folder = directory / std::string(asr_model_version::caseName(version));
  set.write(folder);
  // One operator thread: the models are tiny, and a thread's first prediction then costs
  // no thread start-up of the model runtime.
  platform::ModelConfiguration configuration = AsrModels::defaultConfiguration();
  configuration.threadCount = 1;
  // The load runs before anything is stored, so if it throws, no entry remains and the next call
  // writes and loads again.
  return loaded
      ->emplace(version, testing_support::parakeet::loadModelSet(folder, layout, version, configuration))
      .first->second;
}

// The seed fixes the whole recording through the order of the draws. Adding, removing or moving a
// draw changes the words and pauses that follow it for existing seeds.
Recording speech(double seconds, std::uint32_t seed) {
  const AudioCodedModelSet& set = longAudioSet();
  CodedAudio audio(set);
  Lcg random{seed};
  audio.silence(2);
  const auto wanted = static_cast<std::int64_t>(seconds * 16000 / kFrame);
  // Checked only between sentences, so the last one is complete and the speech may run past the
  // requested length. With zero seconds no sentence is spoken and the text stays empty.
  while (audio.frames() < wanted) {
    const std::uint32_t words = 3 + random.next(5);
    bool startedWithThe = false;
    for (std::uint32_t w = 0; w < words; ++w) {
      // The coin is drawn for the first word only. When it picks "▁The", the word draw below is
      // skipped, so such a sentence uses one draw fewer.
      if (w == 0 && random.next(2) == 0) {
        audio.say(kSentenceStart);
        startedWithThe = true;
      } else {
        std::uint32_t word = random.next(static_cast<std::uint32_t>(kWords.size()));
        // "The the" would rightly collapse into one word as a seam repeat.
        if (w == 1 && startedWithThe && word == 0) word = 1;
        for (const std::int64_t token : kWords[word]) audio.say(token);
      }
      // No silence after the last word: the full stop follows it directly.
      if (w + 1 < words) audio.silence(1);
    }
    audio.say(kFullStop).silence(3 + random.next(4));
  }
  // Taken before the closing silence is appended, as it marks where the tone is written below.
  const std::int64_t toneFrom = audio.frames();
  audio.silence(8);  // 4 of room tone, 4 silent (3 more follow)

  Recording recording;
  recording.samples = audio.samples();
  // Overwrites samples only, so the expected tokens and frames are unaffected. With toneFrom at
  // 130, samples 166400 up to 171520 get the tone.
  std::fill(recording.samples.begin() + toneFrom * kFrame,
            recording.samples.begin() + (toneFrom + 4) * kFrame, kRoomTone);
  recording.tokens = audio.expectedTokens();
  recording.frames = audio.expectedFrames();
  recording.durations = audio.expectedDurations();
  for (const std::int64_t token : recording.tokens) {
    std::string piece = set.symbol(token).piece;
    const std::string mark = "\u2581";
    // The marker takes several bytes, hence mark.size(). Pieces without it join the text before
    // them: 107 and 108 give " wor" and "ld", so " world".
    if (piece.starts_with(mark)) piece = " " + piece.substr(mark.size());
    recording.text += piece;
  }
  recording.text.erase(0, recording.text.find_first_not_of(' '));
  return recording;
}

std::vector<FrameToken> expectedTokens(const Recording& recording) {
  std::vector<FrameToken> tokens;
  // The lists are parallel: entry i of frames and durations belongs to token i, so both must be at
  // least as long as tokens.
  for (std::size_t i = 0; i < recording.tokens.size(); ++i) {
    tokens.push_back({recording.tokens[i], recording.frames[i],
                      longAudioSet().symbol(recording.tokens[i]).probability, recording.durations[i]});
  }
  return tokens;
}

std::vector<std::int64_t> idsOf(const std::vector<FrameToken>& tokens) {
  std::vector<std::int64_t> ids;
  for (const FrameToken& token : tokens) ids.push_back(token.token);
  return ids;
}

void RecordingSource::copySamples(float* destination, std::int64_t offset, std::int64_t count) const {
  {
    // The lock covers the log entry alone, so concurrent readers can copy in parallel. A read is
    // logged before its copy starts.
    std::lock_guard lock(mutex_);
    reads_.emplace_back(offset, count);
  }
  detail::copySampleRange(samples_.data(), sampleCount(), destination, offset, count);
}

std::vector<std::pair<std::int64_t, std::int64_t>> RecordingSource::reads(std::int64_t minimumCount) const {
  std::lock_guard lock(mutex_);
  std::vector<std::pair<std::int64_t, std::int64_t>> selected;
  for (const auto& read : reads_) {
    // Strictly greater, so the default of 0 leaves out empty reads.
    if (read.second > minimumCount) selected.push_back(read);
  }
  return selected;
}

void FailingSource::copySamples(float* destination, std::int64_t offset, std::int64_t count) const {
  // A read may end exactly at the limit: with failFrom_ 16000, offset 15000 and count 1000
  // succeeds, while count 1001 throws before anything is copied.
  if (offset + count > failFrom_) throw std::runtime_error("disk gone");
  detail::copySampleRange(samples_.data(), sampleCount(), destination, offset, count);
}

}  // namespace rivulet::testing
