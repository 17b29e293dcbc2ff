#include "Quedra/selftest/checks/EvaluationRecordChecks.hpp"

#include <filesystem>
#include <map>
#include <stdexcept>

#include "Quedra/modes/EvalRecord.hpp"
#include "Quedra/modes/EvalRunner.hpp"
#include "Quedra/selftest/harness/CaptureFiles.hpp"
#include "Quedra/selftest/harness/SelfTestFailure.hpp"
#include "Quedra/selftest/harness/SelfTestRun.hpp"
#include "Quedra/speech/TranscriptionEngine.hpp"
#include "Quedra/stores/BuiltinNormalizer.hpp"

namespace quedra::selftest {
namespace {

// Answers by the audio file's name; a name it does not know fails.
class FileScriptedEngine final : public TranscriptionEngine {
 public:
  explicit FileScriptedEngine(std::map<std::string, std::string> answers) : answers_(std::move(answers)) {}
  double minimumRecordingDuration() const override { return 0; }
  std::string transcribe(const std::filesystem::path& audio, const std::string&, std::stop_token) override {
    const auto found = answers_.find(audio.filename().string());
    if (found == answers_.end())
      throw std::runtime_error("the engine could not read " + audio.filename().string());
    return found->second;
  }
  std::shared_ptr<PreviewStreamer> makePreview() override { return nullptr; }

 private:
  std::map<std::string, std::string> answers_;
};

}  // namespace

void checkEvaluationRecords(SelfTestRun& run) {
  const auto speech = recordingFile(), silence = recordingFile(), broken = recordingFile();
  for (const auto& file : {speech, silence, broken}) {
    run.teardown.add([file] {
      std::error_code ignored;
      std::filesystem::remove(file, ignored);
    });
    writeCapture(file, sineBuffers(2, 1600, 16000, 1, 0.3f));
  }
  EvalRunner::Dependencies dependencies;
  dependencies.loadEngine = [&](const std::string&) {
    return std::make_shared<FileScriptedEngine>(std::map<std::string, std::string>{
        {speech.filename().string(), "it costs twenty five dollars"}, {silence.filename().string(), ""}});
  };
  dependencies.normalizer = std::make_shared<BuiltinNormalizer>();
  dependencies.sha256 = [](const std::filesystem::path&) { return std::optional<std::string>("0"); };
  const auto records = EvalRunner::run(dependencies, "parakeet-tdt-0.6b-v3",
                                       {speech.string(), silence.string(), broken.string()});
  expect(records.size() == 3, "Every file must get a record" + got(static_cast<long long>(records.size())));
  const auto& said = records[0];
  expect(said.outcome == EvalOutcome::speech && said.raw == "it costs twenty five dollars",
         "A speech record must keep the raw recognition" + got(said.raw));
  expect(said.final && (*said.final != *said.raw || said.normalizationFailed),
         "A speech record must hold the normalized final text apart from the raw" + got(said.final));
  expect(records[1].outcome == EvalOutcome::empty && !records[1].error,
         "An empty result must be recorded as expected-empty, not as an error");
  expect(records[2].outcome == EvalOutcome::error && records[2].error && !records[2].raw &&
             !records[2].transcribeSeconds,
         "A failed file must be an error record with its message and no text" + got(records[2].error));
  for (const auto& record : records)
    expect(EvalRecord::fromJsonLine(record.jsonLine()) == record,
           "A record must read back from its JSON line" + got(record.jsonLine()));
  run.pass(
      "evaluation records separate raw recognition from final text, accept expected-empty results, and "
      "distinguish errors");
}

}  // namespace quedra::selftest
