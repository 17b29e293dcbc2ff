// Delivering a transcript: the clipboard first, the paste rules, the wait for modifier
// keys, the final status of every road, and Paste Last, which takes the same road.
#include <gtest/gtest.h>

#include "Quedra/delivery/PasteTarget.hpp"
#include "Quedra/runtime/CancellableTask.hpp"
#include "Quedra/stores/HistoryStore.hpp"
#include "Quedra/stores/StatsStore.hpp"
#include "tests/Quedra/support/DictationFixture.hpp"

namespace quedra {
namespace {

using Outcome = PasteTarget::Outcome;
using Phase = Controller::Phase;

class DeliveryTest : public testing::DictationFixture {
 protected:
  struct Result {
    bool finished = false;
    std::optional<Outcome> outcome;
  };

  // Delivers `text` as a new dictation of 1.5 s, started `secondsAgo` ago.
  std::shared_ptr<Result> deliver(
      const std::string& text, bool normalizationFailed = false, double secondsAgo = 1.25,
      std::shared_ptr<CancellableTask> task = std::make_shared<CancellableTask>()) {
    auto result = std::make_shared<Result>();
    const platform::Date start{controller->clock->now().secondsSinceReferenceDate - secondsAgo};
    Controller::DeliveryRequest request;
    request.text = text;
    request.start = start;
    request.dependencies = controller->delivery;
    request.normalizationFailed = normalizationFailed;
    request.newDictation = Controller::NewDictation{1.5};
    request.task = std::move(task);
    request.done = [result](std::optional<Outcome> o) {
      result->finished = true;
      result->outcome = o;
    };
    controller->deliverTranscript(std::move(request));
    return result;
  }
};

// One road of a delivery: what differs from an eligible text field of a named application.
struct Road {
  const char* name;
  bool autoPaste = true;
  bool accessibility = true;
  bool hasTarget = true;
  bool eligible = true;
  bool modifiersDown = false;
  bool quedraFrontmost = false;
  bool named = true;
  bool clipboardAccepts = true;
  std::optional<Outcome> outcome;
  const char* status = "";
};

void PrintTo(const Road& road, std::ostream* out) { *out << road.name; }

class DeliveryRoadTest : public DeliveryTest, public ::testing::WithParamInterface<Road> {};

TEST_P(DeliveryRoadTest, SetsItsStatusKeepsTheTextOnTheClipboardAndRecords) {
  const Road& road = GetParam();
  controller->autoPaste.set(road.autoPaste);
  accessibility = road.accessibility;
  if (!road.hasTarget) target = std::nullopt;
  if (target) target->isEligible = road.eligible;
  modifiersDown = road.modifiersDown;
  quedraFrontmost = road.quedraFrontmost;
  if (!road.named) destination = std::nullopt;
  pasteboard->accepts = road.clipboardAccepts;

  const auto result = deliver("hello there");
  loop->advance(3);
  ASSERT_TRUE(result->finished);
  EXPECT_EQ(result->outcome, road.outcome);
  EXPECT_EQ(controller->status(), road.status);
  EXPECT_EQ(pasteboard->written, std::vector<std::string>{"hello there"});
  EXPECT_EQ(postedEvents.size(), road.outcome == Outcome::sent ? 2u : 0u);
  ASSERT_EQ(controller->history().entries().size(), 1u);
  EXPECT_EQ(controller->history().entries().front().text, "hello there");
}

Road road(const char* name) { return Road{name}; }

const Road kRoads[] = {
    [] {
      auto r = road("Sent");
      r.outcome = Outcome::sent;
      r.status = "Paste sent to Editor \u00B7 1.2s";
      return r;
    }(),
    [] {
      auto r = road("SentToAnUnnamedApplication");
      r.named = false;
      r.outcome = Outcome::sent;
      r.status = "Paste sent \u00B7 1.2s";
      return r;
    }(),
    [] {
      auto r = road("AutomaticPasteOff");
      r.autoPaste = false;
      r.status = "Copied \u00B7 1.2s \u00B7 Ctrl+V to paste";
      return r;
    }(),
    [] {
      auto r = road("NoAccessibility");
      r.accessibility = false;
      r.outcome = Outcome::permissionMissing;
      r.status = "Copied \u00B7 enable Accessibility to paste \u00B7 1.2s";
      return r;
    }(),
    [] {
      auto r = road("NoTarget");
      r.hasTarget = false;
      r.outcome = Outcome::unavailable;
      r.status = "Copied \u00B7 Ctrl+V to paste \u00B7 1.2s";
      return r;
    }(),
    [] {
      auto r = road("NotATextInput");
      r.eligible = false;
      r.outcome = Outcome::unavailable;
      r.status = "Copied \u00B7 Ctrl+V to paste \u00B7 1.2s";
      return r;
    }(),
    [] {
      auto r = road("ModifiersHeldPastTheWait");
      r.modifiersDown = true;
      r.outcome = Outcome::modifiersHeld;
      r.status = "Copied \u00B7 release shortcut keys and use Ctrl+V \u00B7 1.2s";
      return r;
    }(),
    [] {
      auto r = road("QuedraInFront");
      r.hasTarget = false;
      r.quedraFrontmost = true;
      r.outcome = Outcome::unavailable;
      r.status = "Transcribed \u00B7 copied to the clipboard \u00B7 1.2s";
      return r;
    }(),
    [] {
      auto r = road("ClipboardRefused");
      r.clipboardAccepts = false;
      r.status = "Could not copy to the clipboard \u00B7 1.2s";
      return r;
    }(),
};

INSTANTIATE_TEST_SUITE_P(Table, DeliveryRoadTest, ::testing::ValuesIn(kRoads),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeliveryTest, EmptyTextTouchesNothingAndSpacesAreDeliveredUnchanged) {
  const auto empty = deliver("");
  EXPECT_TRUE(empty->finished);
  EXPECT_EQ(controller->status(), "No speech detected");
  EXPECT_TRUE(pasteboard->written.empty());
  EXPECT_TRUE(controller->history().entries().empty());

  deliver("   ");
  EXPECT_EQ(pasteboard->written, std::vector<std::string>{"   "});
  EXPECT_EQ(postedEvents.size(), 2u);
  EXPECT_EQ(controller->history().entries().front().wordCount, 0);
}

TEST_F(DeliveryTest, TheWaitEndsAboutTwoSecondsLaterWithoutCheckingAgain) {
  int checks = 0;
  controller->delivery.modifierKeysDown = [&] { return ++checks, true; };
  const auto result = deliver("held");
  loop->advance(1.94);
  EXPECT_FALSE(result->finished);
  loop->advance(0.07);
  EXPECT_TRUE(result->finished) << "40 waits of 50 ms";
  EXPECT_EQ(checks, 40);
  EXPECT_EQ(result->outcome, Outcome::modifiersHeld);
  EXPECT_TRUE(postedEvents.empty());
}

TEST_F(DeliveryTest, KeysLetGoDuringTheWaitPasteAtTheNextCheck) {
  modifiersDown = true;
  const auto result = deliver("released");
  loop->advance(0.12);
  modifiersDown = false;
  EXPECT_FALSE(result->finished);
  loop->advance(0.06);
  EXPECT_TRUE(result->finished);
  EXPECT_EQ(result->outcome, Outcome::sent);
  EXPECT_EQ(controller->status(), "Paste sent to Editor \u00B7 1.2s") << "the time is taken before the wait";
}

TEST_F(DeliveryTest, AReplacedModifierCheckDecidesAlone) {
  std::function<void(bool)> answer;
  controller->delivery.modifiersChecker = [&](std::function<void(bool)> done) { answer = std::move(done); };
  modifiersDown = true;
  const auto result = deliver("checked");
  ASSERT_TRUE(answer);
  answer(false);
  EXPECT_EQ(result->outcome, Outcome::modifiersHeld);

  const auto second = deliver("checked again");
  answer(true);
  EXPECT_EQ(second->outcome, Outcome::sent);
}

TEST_F(DeliveryTest, CancellationWhileWaitingLeavesTheStatusAndKeepsTheRecord) {
  modifiersDown = true;
  auto task = std::make_shared<CancellableTask>();
  controller->status.set("a later dictation's status");
  const auto result = deliver("parked", false, 1.25, task);
  task->cancel();
  loop->advance(0.05);
  EXPECT_TRUE(result->finished);
  EXPECT_EQ(result->outcome, std::nullopt);
  EXPECT_EQ(controller->status(), "a later dictation's status");
  EXPECT_TRUE(postedEvents.empty());
  EXPECT_EQ(pasteboard->written, std::vector<std::string>{"parked"});
  EXPECT_EQ(controller->history().entries().size(), 1u);
}

TEST_F(DeliveryTest, ATaskCancelledBeforeDeliveryTouchesNothing) {
  auto task = std::make_shared<CancellableTask>();
  task->cancel();
  const auto result = deliver("late", false, 1.25, task);
  EXPECT_TRUE(result->finished);
  EXPECT_TRUE(pasteboard->written.empty());
  EXPECT_TRUE(controller->history().entries().empty());
}

TEST_F(DeliveryTest, PasteLastPastesTheNewestEvenWithAutomaticPasteOffAndRecordsNothing) {
  controller->pasteLastTranscript();
  loop->runPending();
  EXPECT_TRUE(pasteboard->written.empty()) << "an empty history gives nothing to paste";

  deliver("older");
  deliver("newest");
  controller->autoPaste.set(false);
  postedEvents.clear();
  pasteboard->written.clear();
  controller->pasteLastTranscript();
  loop->runPending();
  EXPECT_EQ(pasteboard->written, std::vector<std::string>{"newest"});
  EXPECT_EQ(postedEvents.size(), 2u);
  EXPECT_EQ(controller->status(), "Paste sent to Editor \u00B7 0.0s");
  EXPECT_EQ(controller->history().entries().size(), 2u);
  EXPECT_EQ(controller->stats().days().front().dictations, 2);
  EXPECT_FALSE(controller->pasteLastTask());

  controller->phase.set(Phase::loading);
  controller->pasteLastTranscript();
  loop->runPending();
  EXPECT_EQ(pasteboard->written.size(), 1u) << "only when idle";
}

TEST_F(DeliveryTest, ASecondPasteLastCancelsTheFirst) {
  deliver("newest");
  modifiersDown = true;
  controller->pasteLastTranscript();
  loop->runPending();
  const auto first = controller->pasteLastTask();
  controller->pasteLastTranscript();
  EXPECT_TRUE(first->isCancelled());
  modifiersDown = false;
  loop->advance(0.1);
  EXPECT_EQ(postedEvents.size(), 4u) << "the dictation's paste and the second Paste Last";
  EXPECT_FALSE(controller->pasteLastTask());
}

}  // namespace
}  // namespace quedra
