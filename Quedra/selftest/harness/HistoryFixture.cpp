/*
 * Drives whole dictations through a test controller with scripted speech, loudness, length and
 * delivery, and inspects the files left behind. The engine, levels and delivery are set before
 * recording starts, time passes before the stop, and the call returns once the controller is idle.
 * The file helpers then look for text, names and permissions on disk.
 */
#include "Quedra/selftest/harness/HistoryFixture.hpp"

#include <sys/stat.h>

#include <algorithm>

#include "Quedra/controller/DictationCycle.hpp"
#include "Quedra/controller/Transcription.hpp"
#include "Quedra/selftest/harness/MainThreadWait.hpp"
#include "Quedra/selftest/harness/SelfTestFailure.hpp"
#include "Quedra/selftest/harness/SelfTestRun.hpp"
#include "Quedra/stores/TextNormalizing.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/Uuid.hpp"

namespace quedra::selftest {
namespace {

class PassThroughNormalizer final : public TextNormalizing {
 public:
  std::string normalize(const std::string& text) override { return text; }
};

}  // namespace

HistoryController::HistoryController(const SelfTestRun& run, std::shared_ptr<HistoryStorage> history,
                                     std::shared_ptr<StatsStorage> stats)
    : TestController(run, std::move(history), std::move(stats)) {
  // The base class is built before this struct's clock member, so the clock can be put into the
  // services only here in the body.
  controller->services().clock = clock;
  // What History and Stats keep of the final text is checked here, not its normalization
  // (which has checks of its own): the transcript passes unchanged, whatever rules exist.
  controller->services().normalizer = std::make_shared<PassThroughNormalizer>();
  controller->loadedModel.set(kHistoryModel);
  // Whatever an earlier check left in the (scratch) settings: these checks paste.
  controller->autoPaste.set(true);
}

void HistoryController::dictate(const ScriptedDictation& dictation, const DeliveryFixture& delivery) {
  selftest::dictate(*this, dictation, delivery, [this](double seconds) {
    clock->advance(
        std::chrono::duration_cast<platform::Clock::Duration>(std::chrono::duration<double>(seconds)));
  });
}

// The caller's thread drives each phase in turn, so one dictation is over before the next begins.
void dictate(TestController& controller, const ScriptedDictation& dictation, const DeliveryFixture& delivery,
             const std::function<void(double seconds)>& elapse) {
  auto& engine = *controller.engine;
  delivery.install(*controller);
  engine.answer(dictation.text);
  if (dictation.error) engine.fail(dictation.error);
  // Set for every dictation, not just cancelled ones, so a hold left by a call that threw before
  // its last line does not carry over.
  engine.hold(dictation.cancelled);
  controller.capture->scriptLevels(dictation.silent ? AudioLevels{} : AudioLevels{-20, -10});
  // Read before recording so that the wait below recognises this dictation's own call: after 3
  // earlier calls it waits for the fourth.
  const int calls = engine.calls();
  if (dictation.silent) {
    expect(controller->dictation().startDictation(), "A dictation must start while idle with a model loaded");
    waitFor([&] { return controller->phase() == ControllerPhase::recording; },
            "The dictation must reach recording" + got(controller->status()));
  } else {
    controller.startRecording();
  }
  // Must fall between start and stop for the recording to measure the scripted length. Without
  // elapse no clock is moved and seconds has no effect.
  if (elapse) elapse(dictation.seconds);
  controller->dictation().stop();
  if (dictation.cancelled) {
    // Cancelling before the engine is called would end the dictation without testing a cancelled
    // transcription.
    waitFor([&] { return engine.calls() > calls; }, "The transcription must start");
    controller->dictation().cancel();
  }
  controller.waitUntilIdle();
  engine.hold(false);
}

DeliveryFixture historyDelivery(const SelfTestRun& run, std::optional<DestinationApp> app) {
  DeliveryFixture fixture(run);
  fixture.dependencies.permissionChecker = [] { return true; };
  fixture.dependencies.modifiersChecker = [](std::function<void(bool)> answer) { answer(true); };
  fixture.dependencies.frontmostApp = [app] { return app; };
  // The fixture's constructor has already applied this adjustment, but the lines above may have
  // overwritten it. It therefore runs twice and must give the same result when repeated.
  if (run.adjustDelivery) run.adjustDelivery(fixture.dependencies);
  return fixture;
}

std::vector<std::string> folderListing(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(folder))
    names.push_back(item.path().filename());
  // Directory iteration has no fixed order, so comparing lists needs the sort. A missing folder
  // throws.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> filesContaining(const std::string& text, const std::filesystem::path& folder) {
  std::vector<std::string> found;
  for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
    if (!item.is_regular_file()) continue;
    // Compares raw bytes, so text stored escaped or in another encoding is not found, and an empty
    // text matches every file.
    if (fileBytes(item.path()).find(text) != std::string::npos)
      found.push_back(item.path().lexically_relative(folder).string());
  }
  return found;
}

std::string fileBytes(const std::filesystem::path& file) {
  auto bytes = platform::files::read(file);
  if (!bytes) throw SelfTestFailure("The file " + file.string() + " must exist");
  return *bytes;
}

unsigned permissionBits(const std::filesystem::path& path) {
  struct stat info {};
  // All bits set is a value no real file can give, since the mask below allows at most 07777. The
  // mask drops the file type: 0100600 becomes 0600.
  if (::stat(path.c_str(), &info) != 0) return ~0u;
  return info.st_mode & 07777;
}

// Dropping the four hyphens of the UUID leaves one unbroken run of hex digits, new on each call,
// for filesContaining to search for.
std::string canaryPhrase() {
  auto hex = platform::Uuid::random().string();
  hex.erase(std::remove(hex.begin(), hex.end(), '-'), hex.end());
  return "canary " + hex + " zephyrquill";
}

// No texts give "[]". Quotes inside a text are not escaped.
std::string quotedList(const std::vector<std::string>& texts) {
  std::string list = "[";
  for (std::size_t i = 0; i < texts.size(); ++i) list += (i ? ", '" : "'") + texts[i] + "'";
  return list + "]";
}

}  // namespace quedra::selftest
