// "--eval-transcribe" as a user runs it: the built executable on a folder of WAV files
// with a tiny coded model set in the models folder its user sees.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "Quedra/modes/EvalRecord.hpp"
#include "Quedra/modes/FileDigest.hpp"
#include "Quedra/modes/WordScore.hpp"
#include "Rivulet/audio/AudioWAV.hpp"
#include "tests/Quedra/support/ChildProcess.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/parakeet/ParakeetTestModels.hpp"

namespace quedra {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing_support::parakeet::AudioCodedModelSet;
using testing_support::parakeet::CodedAudio;

// Tests match this as the start of the error output, so the wording and the line break both count.
constexpr const char* kUsage = "Usage: Quedra --eval-transcribe <model> [--vocabulary <json>] <audio...>\n";
constexpr const char* kParakeet = "parakeet-tdt-0.6b-v3";

// The stream is a temporary, so the file is flushed and closed when the statement ends, before any
// child process opens it.
void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// 16-bit PCM WAV of interleaved `samples` with `channels` channels at `rate`.
std::string pcmWav(const std::vector<float>& samples, int rate, int channels) {
  std::string out;
  // Appends the lowest `bytes` bytes of the value, least significant first, as WAV requires: 48000
  // is 0xBB80 and goes out as 80 BB 00 00.
  const auto put = [&](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
  };
  // Each sample takes two bytes.
  const std::uint32_t dataSize = static_cast<std::uint32_t>(samples.size() * 2);
  out += "RIFF";
  // The RIFF size covers what follows this field: 4 bytes for "WAVE", 24 for the format chunk and
  // 8 for the data header make 36, plus the samples.
  put(36 + dataSize, 4);
  out += "WAVEfmt ";
  put(16, 4);
  // Format 1 is uncompressed PCM.
  put(1, 2);
  put(channels, 2);
  put(rate, 4);
  // Bytes per second, then bytes per frame: 48 kHz stereo gives 192000 and 4.
  put(rate * channels * 2, 4);
  put(channels * 2, 2);
  put(16, 2);
  out += "data";
  put(dataSize, 4);
  // Samples must lie between -1 and 1. A larger value would not fit into 16 bits after scaling.
  for (float sample : samples)
    put(static_cast<std::uint16_t>(static_cast<std::int16_t>(sample * 32767.0f)), 2);
  return out;
}

class EvalTranscribeProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The models are written under this test's own home folder, the one the child is started with,
    // so each test begins with a loadable set.
    set.write(testing::childModelsFolder(home.path()), testing_support::parakeet::Precision::int8);
  }

  std::unique_ptr<ChildProcess> run(std::vector<std::string> arguments) {
    // The mode's flag is added here, so the argument lists in the tests begin after it.
    arguments.insert(arguments.begin(), "--eval-transcribe");
    return testing::startQuedra(home.path(), arguments);
  }

  // Makes audio that the coded model set turns back into exactly these tokens, so a test chooses
  // the transcript by listing token ids.
  std::vector<float> coded(std::initializer_list<std::int64_t> tokens) const {
    CodedAudio speech(set);
    speech.silence(3).say(tokens);
    return speech.samples();
  }

  std::string wav(const std::string& name, const std::vector<float>& samples) {
    const auto bytes = rivulet::AudioWAV::data(samples, 16000, false);
    writeBytes(audio / name, std::string(bytes.begin(), bytes.end()));
    // Returns the full path to pass to the child. The record it prints back holds only the file
    // name.
    return (audio / name).string();
  }

  // Every line on standard output must be a record. One that does not parse fails the test and is
  // left out of the result, so callers check the count before indexing. `lines` also receives the
  // raw text, for checks on the JSON itself.
  static std::vector<EvalRecord> records(const std::string& output,
                                         std::vector<std::string>* lines = nullptr) {
    std::vector<EvalRecord> result;
    std::istringstream stream(output);
    for (std::string line; std::getline(stream, line);) {
      if (lines) lines->push_back(line);
      auto record = EvalRecord::fromJsonLine(line);
      EXPECT_TRUE(record) << line;
      if (record) result.push_back(*record);
    }
    return result;
  }

  const AudioCodedModelSet set{{{101, "\u2581hello", 2, 0.9f},
                                {102, "\u2581world", 1, 0.8f},
                                {103, "\u2581twenty", 1, 0.9f},
                                {104, "\u2581one", 1, 0.9f},
                                {105, "\u2581apples", 1, 0.9f}}};
  testing_support::TemporaryDirectory home;
  testing_support::TemporaryDirectory audio;
};

TEST_F(EvalTranscribeProcessTest, EveryFileGetsItsRecordAndErrorsDoNotStopTheRun) {
  const auto hello = wav("hello.wav", coded({101, 102}));
  const auto apples = wav("apples.wav", coded({103, 104, 105}));
  // One second of silence at 16 kHz.
  const auto silence = wav("silence.wav", std::vector<float>(16000, 0.0f));
  const auto damaged = (audio / "damaged.wav").string();
  writeBytes(damaged, "RIFF\x10\x00\x00\x00WAVEjunkjunkjunk");
  const auto text = (audio / "notes.txt").string();
  writeBytes(text, "not audio at all\n");
  const auto missing = (audio / "missing.wav").string();
  // 48 kHz stereo: every sample of the coded speech three times, in both channels.
  std::vector<float> stereo;
  // Three frames for the step from 16 to 48 kHz, times two channels, make six copies of each
  // sample.
  for (float sample : coded({101, 102}))
    for (int i = 0; i < 6; ++i) stereo.push_back(sample);
  const auto wide = (audio / "wide.wav").string();
  writeBytes(wide, pcmWav(stereo, 48000, 2));
  // Read before the child starts, to compare with the file after the run.
  const auto before = readBytes(hello);

  // Bad files stand between good ones, so the records after them prove that the run went on. The
  // exit status is still 1 because some files failed.
  auto child = run({kParakeet, hello, damaged, apples, silence, text, missing, wide});
  ASSERT_EQ(child->wait(120s), 1) << child->standardError();
  EXPECT_NE(child->standardError().find(
                "note: without --vocabulary, no vocabulary entries are applied to these transcripts.\n"),
            std::string::npos);
  EXPECT_NE(child->standardError().find("One or more fixtures errored; see the error records on stdout\n"),
            std::string::npos);

  std::vector<std::string> lines;
  const auto found = records(child->standardOutput(), &lines);
  // Stops here on a wrong count, as the checks below index all seven records.
  ASSERT_EQ(found.size(), 7u) << child->standardOutput();
  const std::vector<std::string> names{"hello.wav", "damaged.wav", "apples.wav", "silence.wav",
                                       "notes.txt", "missing.wav", "wide.wav"};
  for (std::size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i].file, names[i]);
    EXPECT_EQ(found[i].model, kParakeet);
    EXPECT_EQ(found[i].vocabularySource, EvalVocabularySource::scratchEmpty);
    // The same load time in every record: the model is loaded once for the whole run.
    EXPECT_EQ(found[i].loadSeconds, found[0].loadSeconds);
    // Parsing a line and writing it again must give the same bytes. A key the record does not
    // know, or another key order, would show up as a difference.
    EXPECT_EQ(found[i].jsonLine(), lines[i]) << "keys sorted, nothing else";
  }
  EXPECT_TRUE(lines[0].starts_with(R"({"appVersion":)")) << lines[0];

  EXPECT_EQ(found[0].outcome, EvalOutcome::speech);
  EXPECT_EQ(found[0].raw, "hello world");
  EXPECT_EQ(found[0].fileSha256, sha256HexOfFile(hello));
  EXPECT_EQ(found[0].fileSha256->size(), 64u);
  EXPECT_TRUE(found[0].transcribeSeconds && found[0].normalizeSeconds);
  EXPECT_FALSE(found[0].normalizationFailed);

  EXPECT_EQ(found[1].outcome, EvalOutcome::error);
  EXPECT_TRUE(found[1].error && !found[1].error->empty());
  // The digest is of the file as it stands, so a file that cannot be decoded still has one, but no
  // text and no timings.
  EXPECT_EQ(found[1].fileSha256, sha256HexOfFile(damaged));
  EXPECT_FALSE(found[1].raw || found[1].final || found[1].transcribeSeconds || found[1].normalizeSeconds);

  EXPECT_EQ(found[2].outcome, EvalOutcome::speech);
  // raw keeps the words as recognised, and only final has the number rewritten.
  EXPECT_EQ(found[2].raw, "twenty one apples");
  EXPECT_EQ(found[2].final, "21 apples");

  // Silence is a result of its own, not an error. It was transcribed and has that timing, but with
  // no text there was nothing to normalise.
  EXPECT_EQ(found[3].outcome, EvalOutcome::empty);
  EXPECT_FALSE(found[3].raw || found[3].final || found[3].normalizeSeconds);
  EXPECT_TRUE(found[3].transcribeSeconds);
  // An absent value leaves its key out of the JSON altogether and is not written as null.
  EXPECT_EQ(lines[3].find("\"raw\""), std::string::npos);

  EXPECT_EQ(found[4].outcome, EvalOutcome::error);
  EXPECT_EQ(found[4].fileSha256, sha256Hex("not audio at all\n"));
  EXPECT_EQ(found[5].outcome, EvalOutcome::error);
  // A file that cannot be read has no bytes to digest.
  EXPECT_EQ(found[5].fileSha256, std::nullopt);
  EXPECT_EQ(lines[5].find("fileSha256"), std::string::npos);

  EXPECT_EQ(found[6].outcome, EvalOutcome::speech) << lines[6];
  EXPECT_EQ(found[6].fileSha256, sha256HexOfFile(wide));

  // Against the references: what was said, and nothing for silence.
  const std::pair<std::size_t, std::string> references[] = {
      {0, "Hello world."}, {2, "twenty one apples"}, {6, "hello world"}};
  // "Hello world." scores 0 against "hello world", so the score ignores case and the full stop.
  for (const auto& [index, reference] : references)
    EXPECT_DOUBLE_EQ(LivePreviewBench::wordError(found[index].raw.value_or(""), reference), 0.0) << index;
  // Against the three reference words, "21 apples" has one word replaced and one missing: 2 of 3,
  // or 66.7 percent. Comparing final text with a spoken reference thus counts number formatting as
  // errors.
  EXPECT_DOUBLE_EQ(LivePreviewBench::wordError(found[2].final.value_or(""), "twenty one apples"), 200.0 / 3);
  EXPECT_EQ(readBytes(hello), before) << "inputs are never written to";
  // This mode leaves no instance lock in the data folder.
  EXPECT_FALSE(std::filesystem::exists(home / "data" / "Quedra" / "instance.lock"));
}

TEST_F(EvalTranscribeProcessTest, AScratchDictionaryAppliesToFinalOnlyAndACleanRunExitsZero) {
  const auto hello = wav("hello.wav", coded({101, 102}));
  const auto dictionary = (home / "vocabulary.json").string();
  writeBytes(
      dictionary,
      R"([{"id":"6B1F0C1E-3C1A-4F0E-9A57-2F6A0D3C4B11","source":"hello world","replacement":"Hi/There"}])");
  // The option may come before the model or after the audio files. When it is repeated the last
  // one counts, and the unreadable first path is never reported.
  auto child = run({"--vocabulary", "/nonexistent.json", kParakeet, hello, "--vocabulary", dictionary});
  ASSERT_EQ(child->wait(120s), 0) << child->standardError();
  const auto error = child->standardError();
  EXPECT_EQ(error.find("note: no --vocabulary"), std::string::npos);
  // The set is on this computer: it is loaded, once, and nothing says it is downloaded.
  // Each state shows once, and nothing else reaches the terminal unasked.
  EXPECT_EQ(error, "Loading Parakeet\u2026\nWarming up Parakeet\u2026\n");
  std::vector<std::string> lines;
  const auto found = records(child->standardOutput(), &lines);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].vocabularySource, EvalVocabularySource::scratch);
  // The dictionary entry changes final only; raw still shows what the model heard.
  EXPECT_EQ(found[0].raw, "hello world");
  EXPECT_EQ(found[0].final, "Hi/There");
  EXPECT_NE(lines[0].find(R"("final":"Hi/There")"), std::string::npos) << "slashes stay unescaped";
  EXPECT_FALSE(std::filesystem::exists(home / "config" / "Quedra")) << "the user's vocabulary is not touched";
}

TEST_F(EvalTranscribeProcessTest, BadArgumentsExitTwoWithTheirMessageAndNoRecord) {
  const auto hello = wav("hello.wav", coded({101, 102}));
  // Valid JSON, but an object where an array is expected.
  const auto garbage = (home / "garbage.json").string();
  writeBytes(garbage, R"({"not":"an array"})");
  const auto withoutId = (home / "without-id.json").string();
  writeBytes(withoutId, R"([{"source":"quedra","replacement":"Quedra"}])");
  // Both complaints about the dictionary's content end with this reminder of the expected form.
  const std::string form =
      R"( (each entry needs "id": a UUID, "source": the words heard, "replacement": the text written))"
      "\n";
  // The fourth row has no model left, because the option takes the file as its value. A folder
  // given as the dictionary is reported as unreadable, just like an absent file. Entries are
  // numbered from 1 in messages.
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{}, kUsage},
      {{kParakeet}, kUsage},
      {{kParakeet, hello, "--vocabulary"}, kUsage},
      {{"--vocabulary", garbage}, kUsage},
      {{"tiny-model", hello}, "--eval-transcribe: unknown model 'tiny-model'. Supported: "},
      {{kParakeet, "--vocabulary", (home / "absent.json").string(), hello},
       "--vocabulary: cannot read " + (home / "absent.json").string() + "\n"},
      {{kParakeet, "--vocabulary", home.path().string(), hello},
       "--vocabulary: cannot read " + home.path().string() + "\n"},
      {{kParakeet, "--vocabulary", garbage, hello},
       "--vocabulary: " + garbage + ": not a JSON array of entries" + form},
      {{kParakeet, "--vocabulary", withoutId, hello},
       "--vocabulary: " + withoutId + R"(: entry 1: missing member "id")" + form},
  };
  for (const auto& c : cases) {
    auto child = run(c.arguments);
    // Status 2 is for arguments that cannot be used, as against 1 for a run that failed.
    EXPECT_EQ(child->wait(60s), 2) << c.message;
    // Only the start is compared, because the unknown-model message goes on with the list of
    // supported ids.
    EXPECT_TRUE(child->standardError().starts_with(c.message)) << child->standardError();
    EXPECT_EQ(child->standardOutput(), "");
  }
  auto unknown = run({"tiny-model", hello});
  ASSERT_EQ(unknown->wait(60s), 2);
  const auto line = unknown->standardError();
  // 11 is the length of "Supported: ", so the list starts at the first id and ends with the line
  // break.
  const auto list = line.substr(line.find("Supported: ") + 11);
  EXPECT_NE(list.find(kParakeet), std::string::npos) << line;
  std::vector<std::string> ids;
  // Splits at each ", ". The last id has no separator after it and ends before the line break: "a,
  // b" and a line break give "a" and "b", and start then lies past the end, which stops the loop.
  for (std::size_t start = 0; start < list.size() - 1;) {
    auto end = list.find(", ", start);
    if (end == std::string::npos) end = list.size() - 1;
    ids.push_back(list.substr(start, end - start));
    start = end + 2;
  }
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end())) << line;
}

TEST_F(EvalTranscribeProcessTest, AModelThatCannotLoadFailsWithOneLineAndNoRecord) {
  // Takes away the models that SetUp wrote. The arguments are still valid, so the run gets as far
  // as loading and ends with status 1, not 2.
  std::filesystem::remove_all(home / "data");
  auto child = run({kParakeet, wav("hello.wav", coded({101, 102}))});
  EXPECT_EQ(child->wait(60s), 1);
  EXPECT_NE(child->standardError().find("FAIL: "), std::string::npos) << child->standardError();
  // Without a model no file is attempted, so there is not even an error record for the one given.
  EXPECT_EQ(child->standardOutput(), "");
}

}  // namespace
}  // namespace quedra
