/*
 * Runs generated tone recordings through EvalRunner with a scripted engine and compares the
 * records that come back with what each script should yield. The engine ignores the sound and
 * answers by file name, so the script alone decides whether a file ends as speech, as empty or as
 * an error. The entry point runs three files in one go, then calls three narrower checks, two of
 * which go through evaluate, one file at a time with a chosen normalizer. Normalization draws on a
 * shared rule table, so the narrower checks clear it before their runs, and the dictionary check
 * also takes its own rule out again.
 */
#include "Quedra/selftest/checks/EvaluationRecordChecks.hpp"

#include <algorithm>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <vector>

#include "Quedra/modes/EvalRecord.hpp"
#include "Quedra/modes/EvalRunner.hpp"
#include "Quedra/selftest/harness/CaptureFiles.hpp"
#include "Quedra/selftest/harness/RuleTable.hpp"
#include "Quedra/selftest/harness/SelfTestFailure.hpp"
#include "Quedra/selftest/harness/SelfTestRun.hpp"
#include "Quedra/speech/TranscriptionEngine.hpp"
#include "Quedra/stores/BuiltinNormalizer.hpp"
#include "Quedra/stores/NormalizationFailure.hpp"
#include "Quedra/stores/TextNormalizing.hpp"
#include "Quedra/stores/VocabularyEntry.hpp"
#include "Quedra/stores/VocabularyStore.hpp"
#include "platform/core/BoundedJson.hpp"
#include "platform/core/UserDefaults.hpp"
#include "platform/core/Uuid.hpp"

namespace quedra::selftest {
namespace {

// Answers by the audio file's name; a name it does not know fails.
class FileScriptedEngine final : public TranscriptionEngine {
 public:
  explicit FileScriptedEngine(std::map<std::string, std::string> answers) : answers_(std::move(answers)) {}
  // Zero sets no lower limit on length, so the brief generated tones qualify.
  double minimumRecordingDuration() const override { return 0; }
  std::string transcribe(const std::filesystem::path& audio, const std::string&, std::stop_token) override {
    // The runner hands over a path while the script is keyed by bare file name, so the folder part
    // is dropped before the lookup.
    const auto found = answers_.find(audio.filename().string());
    // A missing name and an empty answer are different cases: the first throws and ends as an
    // error record, the second returns "" and ends as an empty outcome.
    if (found == answers_.end())
      throw std::runtime_error("the engine could not read " + audio.filename().string());
    return found->second;
  }
  std::shared_ptr<PreviewStreamer> makePreview() override { return nullptr; }

 private:
  std::map<std::string, std::string> answers_;
};

// The built-in normalizer, or a refusal, keeping every text it is handed.
class RecordingNormalizer final : public TextNormalizing {
 public:
  explicit RecordingNormalizer(bool fails) : fails_(fails) {}
  std::string normalize(const std::string& text) override {
    // Stored before the refusal below, so a call that throws still leaves its text in the list.
    invocations.push_back(text);
    if (fails_) throw NormalizationFailure::nativeUnavailable();
    return base_.normalize(text);
  }
  std::vector<std::string> invocations;

 private:
  bool fails_;
  BuiltinNormalizer base_;
};

std::string quoted(const std::vector<std::string>& texts) {
  std::string out = "[";
  // Only the items after the first get a leading comma: a and b give ["a", "b"], and no texts give
  // []. Quotes inside a text are not escaped, which is enough for a failure message.
  for (std::size_t i = 0; i < texts.size(); ++i) out += (i ? ", \"" : "\"") + texts[i] + "\"";
  return out + "]";
}

// A short tone recording for the runner to read, removed at teardown.
std::filesystem::path toneRecording(SelfTestRun& run, int buffers) {
  const auto file = recordingFile();
  // Registered before the file is written, so a write that throws partway still leaves its file on
  // the removal list. The error_code overload keeps a file that is already gone from raising an
  // exception during teardown.
  run.teardown.add([file] {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
  });
  writeCapture(file, sineBuffers(buffers, 1600, 16000, 1, 0.3f));
  return file;
}

// The runner's dependencies with an engine that answers `answers` by file name.
EvalRunner::Dependencies scriptedEngine(std::map<std::string, std::string> answers) {
  EvalRunner::Dependencies dependencies;
  // The lambda owns the script, and each load builds a new engine from a copy of it, so the map
  // passed in need not outlive this call. The model name is ignored, which lets a check use any
  // name.
  dependencies.loadEngine = [answers = std::move(answers)](const std::string&) {
    return std::make_shared<FileScriptedEngine>(answers);
  };
  return dependencies;
}

// One file through the runner with `answer` as the engine's text and `normalizer`.
EvalRecord evaluate(SelfTestRun& run, const std::string& answer,
                    const std::shared_ptr<TextNormalizing>& normalizer) {
  const auto file = toneRecording(run, 1);
  // The key is taken from the generated path itself, so it matches what the engine looks up.
  // vocabularyData stays unset here, and checkProvenance relies on that for its scratchEmpty
  // source.
  auto dependencies = scriptedEngine({{file.filename().string(), answer}});
  dependencies.normalizer = normalizer;
  // A fixed answer in place of a real hash: finding the same text in the record shows that the
  // runner stores what this dependency returns.
  dependencies.sha256 = [](const std::filesystem::path&) { return std::optional<std::string>("deadbeef"); };
  const auto records = EvalRunner::run(dependencies, "test-model-a", {file.string()});
  // The count is checked first because front() needs at least one record.
  expect(records.size() == 1,
         "The evaluation runner emits one record per fixture" + got(static_cast<long long>(records.size())));
  expect(records.front().file == file.filename().string() && records.front().fileSha256 == "deadbeef" &&
             records.front().model == "test-model-a",
         "The record carries the fixture basename, checksum and model" + got(records.front().file));
  return records.front();
}

// What the shared normalization stage receives and gives, one file at a time.
void checkNormalizationStage(SelfTestRun& run) {
  // The user's own rules must not decide the expected texts.
  clearRulesUntilTeardown(run);
  // Held here as well as by the runner, so the texts it was given can be read after the run.
  auto stage = std::make_shared<RecordingNormalizer>(false);
  // The number words make the stage's effect visible: "twenty one" must stay in raw and become
  // "21" in final, so swapped or shared fields would fail.
  const auto clean = evaluate(run, "I have twenty one apples", stage);
  expect(clean.raw == "I have twenty one apples" && clean.final == "I have 21 apples" &&
             clean.outcome == EvalOutcome::speech && !clean.normalizationFailed && !clean.error,
         "The record keeps the raw recognition and the final text apart" + got(clean.final));
  // Equality with a one-item list also rules out a second call and a call with text that was
  // already normalized.
  expect(stage->invocations == std::vector<std::string>{"I have twenty one apples"},
         "The shared normalization stage receives the raw recognition, got " + quoted(stage->invocations));
  // The refusal is thrown inside the stage, after recognition has succeeded. The outcome therefore
  // stays speech and error stays unset; the flag alone tells this record from one whose text
  // needed no change.
  const auto refused = evaluate(run, "an tropic said hi", std::make_shared<RecordingNormalizer>(true));
  expect(
      refused.final == "an tropic said hi" && refused.normalizationFailed &&
          refused.outcome == EvalOutcome::speech && !refused.error,
      "A reported normalization failure falls back to the raw text with the flag set" + got(refused.final));
  // A new stage for each case starts with an empty list, so calls from the earlier case cannot
  // count here.
  stage = std::make_shared<RecordingNormalizer>(false);
  const auto empty = evaluate(run, "", stage);
  // !raw and !final test for absent values, which is not the same as holding an empty string.
  expect(empty.outcome == EvalOutcome::empty && !empty.raw && !empty.final && stage->invocations.empty(),
         "An empty result is an empty outcome that skips the normalization stage");
  // Three spaces are a result, not an empty one: they reach the stage untrimmed and come out as
  // the same three spaces in both fields.
  stage = std::make_shared<RecordingNormalizer>(false);
  const auto spaces = evaluate(run, "   ", stage);
  expect(spaces.outcome == EvalOutcome::speech && spaces.raw == "   " && spaces.final == "   " &&
             stage->invocations == std::vector<std::string>{"   "},
         "The runner passes the engine result through verbatim" + got(spaces.raw));
  run.pass(
      "evaluation records \u2014 raw and final through the one normalization stage, its failure flagged, "
      "empty and white-space results as given");
}

// A record's provenance: the model, the build, the dictionary it was normalized with, the
// file and its checksum, the timings, and the keys of its JSON line.
void checkProvenance(SelfTestRun& run) {
  clearRulesUntilTeardown(run);
  const auto record = evaluate(run, "I have twenty one apples", std::make_shared<RecordingNormalizer>(false));
  expect(record.vocabularySource == EvalVocabularySource::scratchEmpty,
         "A run without dictionary data records the empty scratch dictionary source");
  expect(!record.buildRevision.empty(), "The record carries the build revision");
  expect(record.transcribeSeconds && record.normalizeSeconds && record.loadSeconds >= 0,
         "The record carries the timing fields");
  // is_object() is tested before the fields are read. A key that is missing falls back to "",
  // which fails the comparison instead of passing unnoticed.
  const auto line = platform::parseBoundedJson(record.jsonLine(), 4);
  expect(line.is_object() && line.value("raw", "") == "I have twenty one apples" &&
             line.value("final", "") == "I have 21 apples",
         "The JSONL record exposes raw and final as distinct keys");
  // Gathered and sorted just for the failure message below, which then lists the keys the line did
  // have.
  std::vector<std::string> keys;
  for (const auto& [key, value] : line.items()) keys.push_back(key);
  std::sort(keys.begin(), keys.end());
  // This asks that the named keys are present and lets others pass, so a new field in the record
  // does not break it, while renaming or dropping one of these does.
  for (const char* key :
       {"outcome", "model", "appVersion", "buildRevision", "vocabularySource", "loadSeconds",
        "transcribeSeconds", "normalizeSeconds", "fileSha256", "normalizationFailed"})
    expect(line.contains(key), "The JSONL record exposes the provenance fields, got " + quoted(keys));
}

// "--vocabulary": a scratch dictionary applied through the shared rule table, the user's
// saved vocabulary never read or written, and its rule removable afterwards.
void checkScratchDictionary(SelfTestRun& run) {
  auto& defaults = platform::UserDefaults::standard();
  // Taken before the run and compared after it, so a write to the saved vocabulary during the run
  // shows up as a difference.
  const auto userVocabulary = defaults.data(VocabularyStore::kDefaultsKey);
  // Counted from an empty table: the scratch store replaces whatever rules there were.
  clearRulesUntilTeardown(run);
  const auto rulesBefore = ruleCount();
  // The entry joins two words into one replacement. The engine's text holds those two words in
  // mid-sentence, so the expected final text can come about only if this rule was applied.
  VocabularyEntry entry;
  entry.id = platform::Uuid::random();
  entry.source = "an tropic";
  entry.replacement = "Anthropic";
  const auto file = toneRecording(run, 1);
  auto dependencies = scriptedEngine({{file.filename().string(), "i work at an tropic now"}});
  // The real normalizer is needed here, since applying the dictionary's rule is what is being
  // checked.
  dependencies.normalizer = std::make_shared<BuiltinNormalizer>();
  dependencies.vocabularyData = VocabularyEntry::encodeList({entry});
  // No checksum this time, and the run must still return its one record.
  dependencies.sha256 = [](const std::filesystem::path&) { return std::optional<std::string>(); };
  const auto records = EvalRunner::run(dependencies, "test-model-f", {file.string()});
  expect(records.size() == 1,
         "The evaluation runner emits one record per fixture" + got(static_cast<long long>(records.size())));
  expect(records.front().final == "i work at Anthropic now",
         "The scratch-backed dictionary registers through the production rule cache" +
             got(records.front().final));
  expect(records.front().vocabularySource == EvalVocabularySource::scratch,
         "A --vocabulary run records the scratch-backed dictionary source");
  expect(defaults.data(VocabularyStore::kDefaultsKey) == userVocabulary,
         "The evaluation run never writes the persisted user dictionary");
  // The run leaves its rule in the shared table. Removal has to come before the count below, and
  // the two together show that the rule was registered and that no second one was left beside it.
  expect(removeRule("an tropic"), "The evaluation's scratch rule is removable from the shared cache");
  expect(ruleCount() == rulesBefore, "The shared rule cache is restored to its pre-check state, got " +
                                         std::to_string(ruleCount()) + " vs " + std::to_string(rulesBefore));
}
}  // namespace

void checkEvaluationRecords(SelfTestRun& run) {
  // All three files hold the same kind of tone. The last one fails only because its name is left
  // out of the script below.
  const auto speech = toneRecording(run, 2), silence = toneRecording(run, 2), broken = toneRecording(run, 2);
  auto dependencies = scriptedEngine(
      {{speech.filename().string(), "it costs twenty five dollars"}, {silence.filename().string(), ""}});
  dependencies.normalizer = std::make_shared<BuiltinNormalizer>();
  dependencies.sha256 = [](const std::filesystem::path&) { return std::optional<std::string>("0"); };
  const auto records = EvalRunner::run(dependencies, "parakeet-tdt-0.6b-v3",
                                       {speech.string(), silence.string(), broken.string()});
  expect(records.size() == 3, "Every file must get a record" + got(static_cast<long long>(records.size())));
  // Records are read by position, so they must come back in the order the files were passed:
  // speech, empty, error.
  const auto& said = records[0];
  expect(said.outcome == EvalOutcome::speech && said.raw == "it costs twenty five dollars",
         "A speech record must keep the raw recognition" + got(said.raw));
  // The rule table has not been cleared at this point, so the exact final text is not fixed. It is
  // enough that final differs from raw, or that the record admits the normalization failed.
  expect(said.final && (*said.final != *said.raw || said.normalizationFailed),
         "A speech record must hold the normalized final text apart from the raw" + got(said.final));
  expect(records[1].outcome == EvalOutcome::empty && !records[1].error,
         "An empty result must be recorded as expected-empty, not as an error");
  expect(records[2].outcome == EvalOutcome::error && records[2].error && !records[2].raw &&
             !records[2].transcribeSeconds,
         "A failed file must be an error record with its message and no text" + got(records[2].error));
  // The three records cover the three outcomes, so the round trip also tests fields that are
  // absent, such as the text of the failed file.
  for (const auto& record : records)
    expect(EvalRecord::fromJsonLine(record.jsonLine()) == record,
           "A record must read back from its JSON line" + got(record.jsonLine()));
  run.pass(
      "evaluation records separate raw recognition from final text, accept expected-empty results, and "
      "distinguish errors");
  checkNormalizationStage(run);
  checkProvenance(run);
  checkScratchDictionary(run);
  run.pass(
      "evaluation provenance \u2014 model, build, dictionary source, file and checksum, timings and the JSON "
      "line's keys; a scratch --vocabulary dictionary applies through the shared rules and leaves the user's "
      "vocabulary untouched");
}

}  // namespace quedra::selftest
