// Files of any length: the block resampler holds a block at a time and gives what the whole
// buffer converted at once gives; the detector streamed over a file finds the segments it
// finds over the whole buffer; and hours-long or hostile files, run in a process whose address
// space is capped, are streamed or refused with a typed error instead of exhausting memory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Rivulet/audio/AudioConverter.hpp"
#include "Rivulet/audio/AudioFileResampler.hpp"
#include "Rivulet/vad/VadManager.hpp"
#include "platform/audio/AudioFileReader.hpp"
#include "platform/audio/AudioFileWriter.hpp"
#include "platform/audio/ChannelMixer.hpp"
#include "tests/Rivulet/support/ScriptedVadModel.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/audio/AudioFixtures.hpp"

extern char** environ;

namespace rivulet {
namespace {

namespace fs = std::filesystem;
using platform::AudioFormat;
using platform::PcmBuffer;
using testing_support::TemporaryDirectory;

const fs::path kReadSpeech = "/usr/share/pocketsphinx/test/data/librivox";

// The old road: the file read whole, folded to mono and converted in one piece.
std::vector<float> wholeBuffer(const fs::path& file) {
  platform::AudioFileReader reader(file);
  std::vector<float> mono;
  PcmBuffer block(reader.processingFormat(), 4096);
  while (reader.read(block, 4096) > 0) {
    const std::vector<float> folded = platform::mixToMono(block);
    mono.insert(mono.end(), folded.begin(), folded.end());
  }
  return AudioConverter().resample(mono, reader.processingFormat().sampleRate);
}

// A 16-bit mono WAV whose `seconds` of samples are zeros the file system does not store.
void writeSparseWav(const fs::path& path, double seconds) {
  const auto dataBytes = static_cast<std::uint32_t>(seconds * 16000 * 2);
  testing_support::writeWavHeaderFile(path, 16000, 1, dataBytes, 0);
  fs::resize_file(path, 44 + static_cast<std::uintmax_t>(dataBytes));
}

// Read speech at `rate` with `channels`, each utterance after 3 s of silence, so that the
// detector finds several segments and the resampler has work.
void writeSpokenFile(const fs::path& path, double rate, int channels) {
  std::vector<float> speech;
  for (const char* name :
       {"sense_and_sensibility_01_austen_64kb-0880.wav", "sense_and_sensibility_01_austen_64kb-0930.wav"}) {
    speech.insert(speech.end(), 48000, 0.0f);
    const std::vector<float> utterance = AudioConverter(rate, false).resampleAudioFile(kReadSpeech / name);
    speech.insert(speech.end(), utterance.begin(), utterance.end());
  }
  PcmBuffer buffer(AudioFormat{platform::SampleFormat::float32, rate, channels, true}, speech.size());
  std::span<float> samples = buffer.mutableFloatSamples();
  for (std::size_t i = 0; i < speech.size(); ++i)
    for (int c = 0; c < channels; ++c) samples[i * channels + c] = speech[i];
  buffer.setFrameLength(speech.size());
  platform::AudioFileWriter writer(
      path, {platform::AudioFileType::wav, rate, channels, platform::SampleFormat::int16});
  writer.write(buffer);
  writer.close();
}

TEST(LongAudioFileTest, TheBlockResamplerHoldsABlockAndJoinsToTheWholeBufferConversion) {
  struct Case {
    double rate;
    int channels;
    double seconds;
  };
  TemporaryDirectory folder;
  for (const Case c : {Case{16000, 1, 5.5}, Case{44100, 2, 7.3}, Case{8000, 1, 3.1}, Case{48000, 4, 4.0}}) {
    const std::string label =
        std::to_string(static_cast<int>(c.rate)) + " Hz × " + std::to_string(c.channels);
    SCOPED_TRACE(label);
    const fs::path path = folder / (label + ".wav");
    testing_support::writeToneFile(path, platform::AudioFileType::wav, c.rate, c.channels,
                                   static_cast<std::size_t>(c.seconds * c.rate));
    AudioFileResampler file(path, 16000);
    // A second at most, whatever the file's length.
    EXPECT_LE(file.blockCapacity(), 16000u);
    ASSERT_TRUE(file.fileSeconds());
    EXPECT_NEAR(*file.fileSeconds(), c.seconds, 1e-3);
    std::vector<float> joined;
    std::size_t blocks = 0;
    for (std::span<const float> block = file.next(); !block.empty(); block = file.next()) {
      EXPECT_LE(block.size(), file.blockCapacity());
      joined.insert(joined.end(), block.begin(), block.end());
      ++blocks;
    }
    EXPECT_GT(blocks, 2u);
    const std::vector<float> whole = wholeBuffer(path);
    ASSERT_EQ(joined.size(), whole.size());
    for (std::size_t i = 0; i < whole.size(); ++i) ASSERT_NEAR(joined[i], whole[i], 1e-6) << "sample " << i;
  }
}

TEST(LongAudioFileTest, SegmentsStreamedFromAFileEqualThoseOfTheWholeBuffer) {
  TemporaryDirectory folder;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(kReadSpeech))
    if (entry.path().extension() == ".wav") files.push_back(entry.path());  // 16 kHz mono, as read
  ASSERT_FALSE(files.empty()) << "Debian's pocketsphinx-testdata is not installed";
  writeSpokenFile(folder / "44100 stereo.wav", 44100, 2);
  writeSpokenFile(folder / "16000 mono.wav", 16000, 1);
  files.push_back(folder / "44100 stereo.wav");
  files.push_back(folder / "16000 mono.wav");
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    VadManager manager(VadConfig::defaults(), testing::loudnessVadModel());
    const std::vector<VadSegment> whole = manager.segmentSpeech(wholeBuffer(file));
    const std::vector<VadSegment> streamed = manager.segmentSpeechInFile(file);
    EXPECT_FALSE(whole.empty());
    EXPECT_EQ(streamed, whole);
  }
  VadManager manager(VadConfig::defaults(), testing::loudnessVadModel());
  EXPECT_EQ(manager.segmentSpeechInFile(folder / "44100 stereo.wav").size(), 2u);
}

// How the child ended: its exit status, or 128 + the signal that ended it.
struct ChildRun {
  int status = -1;
  std::string output;
  std::string error;
};

ChildRun runChild(const std::string& mode, const fs::path& file, const TemporaryDirectory& folder) {
  const fs::path program = fs::read_symlink("/proc/self/exe").parent_path() / "long_audio_child";
  const fs::path out = folder / "child.out";
  const fs::path err = folder / "child.err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // 512 MB beyond its start: a tenth of what ten hours of samples held whole would take.
  std::vector<std::string> arguments = {program.string(), "512", mode, file.string()};
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  ChildRun run;
  pid_t child = 0;
  const int spawned = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(spawned, 0) << "cannot start " << program;
  if (spawned != 0) return run;
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.output = testing_support::readFile(out);
  run.error = testing_support::readFile(err);
  return run;
}

TEST(LongAudioFileTest, HoursLongAndHostileFilesAreStreamedOrRefusedUnderACappedAddressSpace) {
  TemporaryDirectory folder;
  const fs::path tenHours = folder / "ten hours.wav";
  writeSparseWav(tenHours, 10 * 3600);
  const fs::path promising = folder / "promises 37 hours.wav";  // holds one second
  testing_support::writeWavHeaderFile(promising, 16000, 1, 0xFFFFFFF0u, 32000);
  const fs::path cut = folder / "cut in its header.wav";
  testing_support::writeWavHeaderFile(cut, 16000, 1, 32000, 32000);
  fs::resize_file(cut, 30);

  struct Case {
    const char* what;
    std::string mode;
    fs::path file;
    int status;
    std::vector<std::string> said;  // in the output when it succeeds, else in the error
  };
  const std::vector<Case> cases = {
      {"ten hours streamed through the detector", "segments", tenHours, 0, {"0 segments"}},
      {"ten hours refused whole, naming the file, its length and the limit",
       "whole",
       tenHours,
       1,
       {tenHours.string(), "36000 s long", "10800 s"}},
      {"a header promising 37 hours reads the second there", "segments", promising, 0, {"0 segments"}},
      {"the same second whole", "whole", promising, 0, {"16000 samples"}},
      {"a header cut short is not audio", "segments", cut, 1, {"Cannot open audio file " + cut.string()}},
      {"nor whole", "whole", cut, 1, {"Cannot open audio file " + cut.string()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ChildRun run = runChild(c.mode, c.file, folder);
    EXPECT_EQ(run.status, c.status) << run.error;
    const std::string& text = c.status == 0 ? run.output : run.error;
    for (const std::string& part : c.said) EXPECT_NE(text.find(part), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace rivulet
