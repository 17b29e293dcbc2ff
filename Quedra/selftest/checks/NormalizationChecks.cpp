/*
 * Runs transcripts through the built-in normalizer, first directly, comparing its output with
 * written forms, and then as a stage of a dictation whose clipboard, paste events, status and
 * diagnostics are inspected. A scripted library supplies the refused line, and two throwing
 * normalizers make the stage fail or be cancelled. The stage steps share one controller and swap
 * its normalizer in place, so their order matters and the built-in one is put back at the end. The
 * user's rules are cleared before any text is compared.
 */
#include "Quedra/selftest/checks/NormalizationChecks.hpp"

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "Quedra/core/CancellationError.hpp"
#include "Quedra/selftest/harness/CompletionController.hpp"
#include "Quedra/selftest/harness/HistoryFixture.hpp"
#include "Quedra/selftest/harness/RuleTable.hpp"
#include "Quedra/selftest/harness/SelfTestFailure.hpp"
#include "Quedra/selftest/harness/SelfTestRun.hpp"
#include "Quedra/stores/BuiltinNormalizer.hpp"
#include "Quedra/stores/NativeNormalizerBridge.hpp"
#include "Quedra/stores/NormalizationDiagnostic.hpp"
#include "Quedra/stores/NormalizationFailure.hpp"

namespace quedra::selftest {
namespace {

// Spoken phrases and the written form the normalizer must give; the last four keep
// ordinary words, file names and commands as they are.
constexpr std::pair<const char*, const char*> kEvidence[] = {
    {"I have twenty one apples", "I have 21 apples"},
    {"two hundred thirty two people attended", "232 people attended"},
    {"I paid twenty five dollars for lunch", "I paid $25 for lunch"},
    {"it costs five dollars and fifty cents", "it costs $5.50"},
    {"January fifth twenty twenty five", "January 5 2025"},
    {"on june third we shipped", "on june 3 we shipped"},
    {"the period of growth was remarkable", "the period of growth was remarkable"},
    {"period", "."},
    {"the dash between them", "the dash between them"},
    {"Use ISA.md and run cmake build please", "Use ISA.md and run cmake build please"},
};

// The library's sentence entry point, scripted: records every line and refuses "two".
std::vector<std::string> seenLines;
// Returns memory from strdup, which scriptedFree hands to std::free; the two must stay a matching
// pair. A null result is the refusal. The line is recorded before that decision, so seenLines
// shows the line that failed as well as those before it.
char* scriptedSentence(const char* line) {
  seenLines.emplace_back(line);
  return std::strcmp(line, "two") == 0 ? nullptr : strdup(line);
}
void scriptedFree(char* text) { std::free(text); }

// Plays the symbol lookup for a NativeNormalizerBridge: two names lead to the scripted functions
// above, and another name gives null, as for a symbol that was not found.
void* scriptedLookup(const char* name) {
  if (std::strcmp(name, "tp_normalize_sentence") == 0) return reinterpret_cast<void*>(&scriptedSentence);
  if (std::strcmp(name, "tp_free_string") == 0) return reinterpret_cast<void*>(&scriptedFree);
  return nullptr;
}

// Builds the list for a failure message. The comma goes before each element but the first, so one
// and two become ["one", "two"] and an empty list becomes [].
std::string quotedLines(const std::vector<std::string>& lines) {
  std::string out = "[";
  for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? ", \"" : "\"") + lines[i] + "\"";
  return out + "]";
}

void checkEvidence(SelfTestRun& run, BuiltinNormalizer& normalizer) {
  // Asked first, so that a program without the library's entry points fails here and not as a
  // wrong phrase further down.
  expect(NativeNormalizerBridge::shared().resolved().has_value(),
         "The native normalization probe resolved in the linked binary");
  for (const auto& [spoken, written] : kEvidence) {
    const auto result = normalizer.normalize(spoken);
    expect(result == written, std::string("Built-in normalization evidence, raw '") + spoken +
                                  "' \u2192 final '" + result + "'");
    // Puts the same phrase through the shared bridge itself; no result is read here, so only an
    // exception could end the check.
    NativeNormalizerBridge::shared().check(spoken);
  }
  // The first line ends in twenty five and the next begins with second: read as one span they
  // would make 25 + 2, the 27th, which the search below rules out. The input has two line breaks
  // and the output must have two as well.
  const auto lines = normalizer.normalize("first line twenty five\nsecond line january fifth\nthird line");
  expect(std::count(lines.begin(), lines.end(), '\n') == 2,
         "Recognized line breaks survive the stage, got '" + lines + "'");
  expect(lines.find("27th") == std::string::npos,
         "A span never matches across a line break, got '" + lines + "'");
  // Three line breaks in a row hold two blank lines; both must come through while the lines around
  // them change to 25 and $25.
  const auto blank =
      normalizer.normalize("I have twenty five apples\n\n\nI paid twenty five dollars for lunch");
  expect(blank == "I have 25 apples\n\n\nI paid $25 for lunch",
         "Consecutive blank lines survive and each line still normalizes in span, got '" + blank + "'");
  const std::string spaces = "  \n\t\n   ";
  expect(normalizer.normalize(spaces) == spaces, "A whitespace-only transcript is delivered verbatim");

  // The application's own line loop over a library that refuses the second line.
  NativeNormalizerBridge refusing(scriptedLookup);
  BuiltinNormalizer aborting(refusing, [](const std::string& line) { return line + "!"; });
  // seenLines is shared by the whole file, so it is emptied to hold the lines of this one
  // transcript alone.
  seenLines.clear();
  try {
    // "one" is accepted, "two" gives null, and the normalizer must throw before it reaches
    // "three". The list in the handler then holds exactly the first two; going on past the refusal
    // would show as a third entry.
    aborting.normalize("one\ntwo\nthree");
    expect(false, "A failing line must abort the whole transcript");
  } catch (const NormalizationFailure&) {
    expect(seenLines == std::vector<std::string>{"one", "two"},
           "A failing line aborts before any later line, got " + quotedLines(seenLines));
  }
  // This result and the next are printed for a reader to judge and are not compared with an
  // expected text.
  run.out << "NORMALIZATION EVIDENCE raw: [    I have twenty five apples  ] \u2192 final: ["
          << normalizer.normalize("    I have twenty five apples  ") << "]\n";
  run.out << "NORMALIZATION EVIDENCE raw: seven eighty eight \u2192 final: "
          << normalizer.normalize("seven eighty eight") << "\n";
  run.pass("built-in normalization evidence, layout preservation, and probe reachability");
}

// Reports a failure for whatever text it gets. The stage must answer with the raw text on the
// clipboard and one diagnostic.
class FailingNormalizer final : public TextNormalizing {
 public:
  std::string normalize(const std::string&) override { throw NormalizationFailure::nativeUnavailable(); }
};

// Throws a cancellation in place of a normalization failure. The stage must keep the two apart:
// this one may not fall back to the raw text.
class CancelledNormalizer final : public TextNormalizing {
 public:
  std::string normalize(const std::string&) override { throw CancellationError(); }
};

// Takes the dictation road five times, each with its own delivery from historyDelivery, so that
// clipboard writes and events do not mix between steps. The diagnostics list runs through all five
// and tells a quiet success from a reported failure.
void checkStage(SelfTestRun& run, TestController& controller,
                const std::shared_ptr<BuiltinNormalizer>& builtin) {
  auto& services = controller->services();
  services.normalizer = builtin;
  // The sink stays in the services after this function returns, so it shares ownership of the list
  // instead of referring to a local.
  const auto diagnostics = std::make_shared<std::vector<NormalizationDiagnostic>>();
  services.diagnosticSink = [diagnostics](const NormalizationDiagnostic& diagnostic) {
    diagnostics->push_back(diagnostic);
  };

  auto a = historyDelivery(run);
  dictate(controller, {.text = "I paid twenty five dollars for lunch"}, a);
  expect(
      a.pasteboard->contents == "I paid $25 for lunch",
      "The shared stage normalizes a successful transcription before delivery" + got(a.pasteboard->contents));
  expect(a.events->events.size() == 2,
         "Normalized delivery still sends the paste keys through the completion path");
  expect(controller->status().starts_with("Paste sent"), "Normalized delivery keeps the paste status");
  const auto requests = controller.capture->requests();
  expect(!requests.empty() && !std::filesystem::exists(requests.back().file),
         "Normalized delivery removes the recorded audio");

  auto b = historyDelivery(run);
  dictate(controller, {.text = "the period of growth was remarkable"}, b);
  expect(b.pasteboard->contents == "the period of growth was remarkable",
         "Unchanged built-in output delivers as the transcript");
  expect(controller->status().starts_with("Paste sent"),
         "Unchanged built-in output keeps the true delivery outcome" + got(controller->status()));
  expect(controller->status().find("Normalization unavailable") == std::string::npos,
         "Unchanged built-in output is not treated as failure");
  // Covers both dictations above, the changed text and the unchanged one.
  expect(diagnostics->empty(), "A normalized transcript emits no diagnostic");

  auto c = historyDelivery(run);
  services.normalizer = std::make_shared<FailingNormalizer>();
  // Set by hand to give the diagnostic a known model name to carry, which is compared below.
  controller->loadedModel.set("parakeet-tdt-0.6b-v3");
  dictate(controller, {.text = "Recognized twenty five dollars"}, c);
  expect(
      c.pasteboard->contents == "Recognized twenty five dollars",
      "A reported normalization failure delivers the original recognized text" + got(c.pasteboard->contents));
  expect(controller->newestTranscript() == "Recognized twenty five dollars",
         "The original recognized text is the delivered transcript");
  expect(c.events->events.size() == 2, "The fallback delivery follows the existing copy-first paste path");
  expect(
      controller->status().starts_with("Normalization unavailable \u00B7 Paste sent"),
      "Feedback names normalization unavailability with the true paste outcome" + got(controller->status()));
  expect(controller->phase() == ControllerPhase::idle,
         "A reported normalization failure returns the controller to idle");
  // The count is checked before front() is called, since front() on an empty vector is undefined.
  expect(diagnostics->size() == 1, "One local diagnostic is emitted for the reported failure" +
                                       got(static_cast<long long>(diagnostics->size())));
  const auto& diagnostic = diagnostics->front();
  expect(!diagnostic.appVersion.empty(), "The diagnostic carries the app version");
  expect(diagnostic.engineModel == "parakeet-tdt-0.6b-v3",
         "The diagnostic names the engine/model" + got(diagnostic.engineModel));
  expect(diagnostic.stage == "normalization" && diagnostic.failure == "nativeUnavailable",
         "The diagnostic names the stage and failure category");
  run.pass("normalization stage, unchanged-output handling, and observable fallback");

  // Empties the list so that the last two steps can demand no diagnostic at all. The reference
  // taken from front() is dead from here on and must not be read below.
  diagnostics->clear();
  auto d = historyDelivery(run);
  services.normalizer = builtin;
  dictate(controller, {.text = ""}, d);
  // The write count also catches a clipboard that was written and then emptied again, which the
  // contents alone would not show.
  expect(!d.pasteboard->contents && d.pasteboard->writes == 0, "Empty output does not modify the clipboard");
  expect(d.events->events.empty(), "Empty output emits no paste events");
  expect(controller->status() == "No speech detected",
         "Empty output keeps the No speech detected status" + got(controller->status()));
  expect(diagnostics->empty(), "Empty output emits no normalization diagnostic");

  auto e = historyDelivery(run);
  // With real words the stage is reached, unlike in the step before, and its CancellationError
  // must surface as a failed transcription.
  services.normalizer = std::make_shared<CancelledNormalizer>();
  dictate(controller, {.text = "Cancelled stage text"}, e);
  expect(!e.pasteboard->contents, "A cancelled stage publishes no transcript");
  expect(e.events->events.empty(), "A cancelled stage dispatches no paste events");
  expect(diagnostics->empty(), "A cancelled stage emits no normalization diagnostic");
  expect(controller->status().starts_with("Transcription failed"),
         "A cancelled stage reports through the transcription failure path" + got(controller->status()));
  run.pass("empty output skips the stage; cancelled stages are not failure diagnostics");
  // The controller is borrowed and outlives this function; without this line the next dictation
  // through it would be cancelled as well.
  services.normalizer = builtin;
}

}  // namespace

void checkNormalization(SelfTestRun& run) {
  // A controller installs the user's rules when it is made: take it before clearing them.
  auto& controller = completionController(run);
  clearRulesUntilTeardown(run);
  // Held by a shared pointer because the stage check also stores it in the controller's services.
  auto builtin = std::make_shared<BuiltinNormalizer>();
  checkEvidence(run, *builtin);
  checkStage(run, controller, builtin);
}

}  // namespace quedra::selftest
