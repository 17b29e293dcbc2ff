#include "Quedra/modes/EvalRunner.hpp"

#include <algorithm>
#include <chrono>

#include "Quedra/core/CancellationError.hpp"
#include "Quedra/modes/EvalArguments.hpp"
#include "Quedra/modes/FileDigest.hpp"
#include "Quedra/speech/SupportedModels.hpp"
#include "Quedra/speech/TranscriptionEngine.hpp"
#include "Quedra/speech/registry/LocalSpeech.hpp"
#include "Quedra/stores/BuiltinNormalizer.hpp"
#include "Quedra/stores/VocabularyListError.hpp"
#include "Quedra/stores/VocabularyStore.hpp"
#include "platform/core/BundleInfo.hpp"

namespace quedra::EvalRunner {
namespace {

using Clock = std::chrono::steady_clock;

// Follows the reason a --vocabulary file was refused.
constexpr const char* kVocabularyForm =
    " (each entry needs \"id\": a UUID, \"source\": the words heard, \"replacement\": the text written)\n";

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void write(std::FILE* stream, const std::string& text) {
  std::fputs(text.c_str(), stream);
  std::fflush(stream);
}

// One file through the engine and the normalizer; the provenance fields are the caller's.
void transcribeInto(EvalRecord& record, TranscriptionEngine& engine, TextNormalizing& normalizer,
                    const std::filesystem::path& path) {
  const auto transcribing = Clock::now();
  std::string text;
  try {
    text = engine.transcribe(path, "en", std::stop_token());
  } catch (const CancellationError&) {
    throw;
  } catch (const std::exception& failure) {
    record.outcome = EvalOutcome::error;
    record.error = failure.what();
    return;
  }
  record.transcribeSeconds = secondsSince(transcribing);
  if (text.empty()) {
    record.outcome = EvalOutcome::empty;
    return;
  }
  record.outcome = EvalOutcome::speech;
  record.raw = text;
  const auto normalizing = Clock::now();
  try {
    record.final = normalizer.normalize(text);
  } catch (const CancellationError&) {
    throw;
  } catch (const std::exception&) {
    record.final = text;
    record.normalizationFailed = true;
  }
  record.normalizeSeconds = secondsSince(normalizing);
}

}  // namespace

std::vector<EvalRecord> run(const Dependencies& dependencies, const std::string& model,
                            const std::vector<std::string>& audioPaths) {
  // Restoring the scratch store installs its rules; nothing of the user's is read or written.
  const auto vocabularyData = dependencies.vocabularyData;
  VocabularyStore scratch(VocabularyStore::Dependencies{
      [vocabularyData] { return vocabularyData; },
      [](const std::string&) {},
      [](const VocabularyPersistenceDiagnostic&) {},
      VocabularyRuleTable::shared(),
  });
  const auto source = vocabularyData ? EvalVocabularySource::scratch : EvalVocabularySource::scratchEmpty;

  const auto loading = Clock::now();
  const auto engine = dependencies.loadEngine(model);
  const double loadSeconds = secondsSince(loading);

  std::vector<EvalRecord> records;
  records.reserve(audioPaths.size());
  for (const auto& audioPath : audioPaths) {
    const std::filesystem::path path(audioPath);
    EvalRecord record;
    record.file = path.filename().string();
    transcribeInto(record, *engine, *dependencies.normalizer, path);
    record.fileSha256 = dependencies.sha256(path);
    record.model = model;
    record.appVersion = dependencies.appVersion;
    record.buildRevision = dependencies.buildRevision;
    record.vocabularySource = source;
    record.loadSeconds = loadSeconds;
    records.push_back(std::move(record));
  }
  return records;
}

int runFromCommandLine(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err) {
  const auto parsed = EvalArguments::parse(arguments);
  if (!parsed) {
    write(err, kUsage);
    return 2;
  }
  const auto ids = SupportedModels::evaluationIDs();  // a sorted set
  if (!ids.contains(parsed->model)) {
    std::string list;
    for (const auto& id : ids) list += (list.empty() ? "" : ", ") + id;
    write(err, "--eval-transcribe: unknown model '" + parsed->model + "'. Supported: " + list + "\n");
    return 2;
  }

  Dependencies dependencies;
  if (!parsed->vocabularyPath) {
    // The user's own vocabulary is never used here, which a user may not expect.
    write(err, "note: without --vocabulary, no vocabulary entries are applied to these transcripts.\n");
  } else {
    auto bytes = fileBytes(*parsed->vocabularyPath);
    if (!bytes) {
      write(err, "--vocabulary: cannot read " + *parsed->vocabularyPath + "\n");
      return 2;
    }
    try {
      VocabularyEntry::readList(*bytes);
    } catch (const VocabularyListError& error) {
      write(err, "--vocabulary: " + *parsed->vocabularyPath + ": " + error.what() + kVocabularyForm);
      return 2;
    }
    dependencies.vocabularyData = std::move(*bytes);
  }
  dependencies.loadEngine = [err](const std::string& model) {
    return LocalSpeech::load(model, [err](const std::string& progress) { write(err, progress + "\n"); });
  };
  dependencies.normalizer = std::make_shared<BuiltinNormalizer>();
  dependencies.sha256 = sha256HexOfFile;
  const auto bundle = platform::BundleInfo::main();
  dependencies.appVersion = bundle.shortVersion.value_or("unversioned");
  dependencies.buildRevision = bundle.buildRevision.value_or("unknown");

  const auto records = run(dependencies, parsed->model, parsed->audioPaths);
  for (const auto& record : records) write(out, record.jsonLine() + "\n");
  const bool anyError = std::any_of(records.begin(), records.end(),
                                    [](const EvalRecord& r) { return r.outcome == EvalOutcome::error; });
  if (anyError) {
    write(err, "One or more fixtures errored; see the error records on stdout\n");
    return 1;
  }
  return 0;
}

}  // namespace quedra::EvalRunner
