// Delivering a transcript: the clipboard first, the paste rules, the wait for modifier
// keys and the final status of every road.
#include <gtest/gtest.h>

#include "Quedra/delivery/PasteTarget.hpp"
#include "Quedra/runtime/CancellableTask.hpp"
#include "Quedra/stores/HistoryStore.hpp"
#include "tests/Quedra/support/DeliveryFixture.hpp"

namespace quedra {
namespace {

using Outcome = PasteTarget::Outcome;

using DeliveryTest = testing::DeliveryFixture;

// One road of a delivery: what differs from an eligible text field of a named application.
struct Road {
  const char* name;
  bool autoPaste = true;
  bool accessibility = true;
  bool hasTarget = true;
  bool eligible = true;
  bool modifiersDown = false;
  bool quedraFrontmost = false;
  // When false the delivery has no destination, and the status leaves out "to Editor".
  bool named = true;
  bool clipboardAccepts = true;
  PasteKeys keys = PasteKeys::controlV();
  // Stays empty where the delivery never gets as far as a paste attempt: automatic paste is off,
  // or the clipboard refused the text.
  std::optional<Outcome> outcome{};
  const char* status = "";
};

// GoogleTest finds this by argument-dependent lookup and prints the road's name in a failure
// instead of the raw bytes of the struct.
void PrintTo(const Road& road, std::ostream* out) { *out << road.name; }

class DeliveryRoadTest : public DeliveryTest, public ::testing::WithParamInterface<Road> {};

// Each road sets the fixture's switches, delivers one text and then checks the same five things:
// outcome, status, clipboard, posted keys and history. A road therefore states only what differs
// from the defaults in Road.
TEST_P(DeliveryRoadTest, SetsItsStatusKeepsTheTextOnTheClipboardAndRecords) {
  const Road& road = GetParam();
  controller->autoPaste.set(road.autoPaste);
  accessibility = road.accessibility;
  // A road without a target empties the optional here, so the later lines that change the target
  // must test it again before they dereference it.
  if (!road.hasTarget) target = std::nullopt;
  if (target) target->isEligible = road.eligible;
  modifiersDown = road.modifiersDown;
  quedraFrontmost = road.quedraFrontmost;
  if (!road.named) destination = std::nullopt;
  pasteboard->accepts = road.clipboardAccepts;
  if (target) target->keys = road.keys;

  const auto result = deliver("hello there");
  // Three seconds outlast the wait for modifier keys, which gives up after about two, so the same
  // advance finishes every road.
  loop->advance(3);
  ASSERT_TRUE(result->finished);
  EXPECT_EQ(result->outcome, road.outcome);
  EXPECT_EQ(controller->status(), road.status);
  // This holds for the refused clipboard as well: the pasteboard of the fixture notes the text it
  // was offered even when it does not accept it.
  EXPECT_EQ(pasteboard->written, std::vector<std::string>{"hello there"});
  // A paste is one key down and one key up with the same code and flags, in that order, both
  // addressed to 4242. Every other road must post no key at all.
  if (road.outcome == Outcome::sent) {
    const KeyboardEvent down{road.keys.keyCode, true, road.keys.flags},
        up{road.keys.keyCode, false, road.keys.flags};
    EXPECT_EQ(postedEvents, (std::vector<std::pair<KeyboardEvent, std::int32_t>>{{down, 4242}, {up, 4242}}));
  } else {
    EXPECT_TRUE(postedEvents.empty());
  }
  // The record does not depend on the paste or the clipboard: even the road whose copy is refused
  // leaves one entry in the history.
  ASSERT_EQ(controller->history().entries().size(), 1u);
  EXPECT_EQ(controller->history().entries().front().text, "hello there");
}

// Designated fields in the order Road declares them.
const Road kRoads[] = {
    {.name = "Sent", .outcome = Outcome::sent, .status = "Paste sent to Editor \u00B7 Ctrl+V \u00B7 1.2s"},
    {.name = "SentToAnUnnamedApplication",
     .named = false,
     .outcome = Outcome::sent,
     .status = "Paste sent \u00B7 Ctrl+V \u00B7 1.2s"},
    {.name = "SentToATerminal",
     .keys = PasteKeys::controlShiftV(),
     .outcome = Outcome::sent,
     .status = "Paste sent to Editor \u00B7 Ctrl+Shift+V \u00B7 1.2s"},
    {.name = "SentToAClassicXTerminal",
     .keys = PasteKeys::shiftInsert(),
     .outcome = Outcome::sent,
     .status = "Paste sent to Editor \u00B7 Shift+Insert \u00B7 1.2s"},
    {.name = "AutomaticPasteOff", .autoPaste = false, .status = "Copied \u00B7 1.2s \u00B7 Ctrl+V to paste"},
    {.name = "NoAccessibility",
     .accessibility = false,
     .outcome = Outcome::permissionMissing,
     .status = "Copied \u00B7 no XTEST, press Ctrl+V \u00B7 1.2s"},
    {.name = "NoTarget",
     .hasTarget = false,
     .outcome = Outcome::unavailable,
     .status = "Copied \u00B7 Ctrl+V to paste \u00B7 1.2s"},
    {.name = "NotATextInput",
     .eligible = false,
     .outcome = Outcome::unavailable,
     .status = "Copied \u00B7 Ctrl+V to paste \u00B7 1.2s"},
    {.name = "ModifiersHeldPastTheWait",
     .modifiersDown = true,
     .outcome = Outcome::modifiersHeld,
     .status = "Copied \u00B7 release shortcut keys and use Ctrl+V \u00B7 1.2s"},
    {.name = "ModifiersHeldOverATerminal",
     .modifiersDown = true,
     .keys = PasteKeys::controlShiftV(),
     .outcome = Outcome::modifiersHeld,
     .status = "Copied \u00B7 release shortcut keys and use Ctrl+Shift+V \u00B7 1.2s"},
    {.name = "TerminalWithoutAnInput",
     .eligible = false,
     .keys = PasteKeys::shiftInsert(),
     .outcome = Outcome::unavailable,
     .status = "Copied \u00B7 Shift+Insert to paste \u00B7 1.2s"},
    {.name = "QuedraInFront",
     .hasTarget = false,
     .quedraFrontmost = true,
     .outcome = Outcome::unavailable,
     .status = "Transcribed \u00B7 copied to the clipboard \u00B7 1.2s"},
    {.name = "ClipboardRefused",
     .clipboardAccepts = false,
     .status = "Could not copy to the clipboard \u00B7 1.2s"},
};

// The road's name becomes part of the test's name, where GoogleTest accepts only letters, digits
// and underscores. A name with a space, or one used twice, would stop the suite from being set up.
INSTANTIATE_TEST_SUITE_P(Table, DeliveryRoadTest, ::testing::ValuesIn(kRoads),
                         [](const auto& info) { return std::string(info.param.name); });

// Only a text with no characters counts as no speech here. Three spaces are still a transcript:
// they are copied and pasted untouched and recorded with a word count of 0. The loop is never
// advanced, so with no modifier held the whole delivery has to finish inside the call.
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

// A vocabulary replacement may carry control characters; a terminal would run them.
TEST_F(DeliveryTest, ControlCharactersNeverReachTheClipboardThePasteOrTheHistory) {
  // Escape, bell, the two direction marks and U+009B are removed, while "[2J" stays because it is
  // ordinary text once the escape before it is gone. The carriage return and line feed become one
  // line feed, and the tab survives.
  const auto result = deliver("ls\x1B[2J\x07 \u202Etxt.exe\u202C\r\nnext\tline\u009B");
  loop->advance(3);
  ASSERT_TRUE(result->finished);
  EXPECT_EQ(result->outcome, Outcome::sent);
  EXPECT_EQ(pasteboard->written, std::vector<std::string>{"ls[2J txt.exe\nnext\tline"});
  ASSERT_EQ(controller->history().entries().size(), 1u);
  EXPECT_EQ(controller->history().entries().front().text, "ls[2J txt.exe\nnext\tline");

  // Nothing left once they are gone is no speech.
  deliver("\x1B\x07\u202E");
  EXPECT_EQ(controller->status(), "No speech detected");
  // The count is still 1 from the first delivery, so the emptied text did not replace what was on
  // the clipboard.
  EXPECT_EQ(pasteboard->written.size(), 1u);
}

// Back-to-back dictations into one field: a space before the transcript only where the
// field's text before the caret could be read and ends in a word or punctuation.
TEST_F(DeliveryTest, APasteAfterTextInTheFieldStartsWithOneSpace) {
  const struct {
    const char* name;
    // No value means that the field could not be read, an empty string that it was read and
    // nothing stands before the caret. Neither calls for a space.
    std::optional<std::string> before;
    const char* transcript;
    bool eligible;
    // The clipboard writes in order. The bare transcript always goes first; where a space is due,
    // a second write replaces it, so "Next" after "done." gives "Next" and then " Next".
    std::vector<std::string> written;
  } cases[] = {
      {"after a full stop", "done.", "Next", true, {"Next", " Next"}},
      {"after a letter beyond ASCII", "caf\u00E9", "Next", true, {"Next", " Next"}},
      {"after a closing bracket", "(so)", "Next", true, {"Next", " Next"}},
      {"unreadable field", std::nullopt, "Next", true, {"Next"}},
      {"empty field or caret at the start", "", "Next", true, {"Next"}},
      {"after a space", "done. ", "Next", true, {"Next"}},
      {"after a line break", "done.\n", "Next", true, {"Next"}},
      {"after a no-break space", "done.\u00A0", "Next", true, {"Next"}},
      {"after an opening bracket", "call (", "Next", true, {"Next"}},
      {"after a corner bracket", "\u300C", "Next", true, {"Next"}},
      {"a transcript that starts with a space", "done.", " Next", true, {" Next"}},
      {"no paste: not a text input", "done.", "Next", false, {"Next"}},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    // All cases share one fixture, so the writes, the posted keys and the target start afresh
    // here. Otherwise the expected lists would grow from case to case.
    pasteboard->written.clear();
    postedEvents.clear();
    target = textField();
    target->element->textBeforeCaret = each.before;
    target->isEligible = each.eligible;
    const auto result = deliver(each.transcript);
    loop->advance(3);
    ASSERT_TRUE(result->finished);
    // Wrapping the first value in an optional gives both branches a common type that can be
    // compared with the optional outcome.
    EXPECT_EQ(result->outcome, each.eligible ? std::optional(Outcome::sent) : Outcome::unavailable);
    EXPECT_EQ(pasteboard->written, each.written);
    // Two events are one key down and one key up, so the second clipboard write must not bring a
    // second paste with it.
    EXPECT_EQ(postedEvents.size(), each.eligible ? 2u : 0u) << "one paste";
    // The added space belongs to the paste only. The history keeps the transcript as it was
    // delivered.
    EXPECT_EQ(controller->history().entries().front().text, each.transcript);
  }
}

// Fields that do not expose their text (xterm, Tk): the last paste stands in for it while
// the next dictation goes to the same window and the keyboard focus has not left it.
TEST_F(DeliveryTest, APasteIntoAnUnreadableFieldFollowsTheLastPasteThere) {
  // The defaults describe the plain run: the focus stays, the second dictation goes to window 77
  // again, and its field cannot be read. The later cases change one of these at a time, always
  // after "for them.", which would otherwise earn a space.
  struct Case {
    const char* name;
    const char* first;
    std::vector<std::string> written;  // by the second delivery, "Next"
    bool focusLeft = false;
    std::uint32_t secondWindow = 77;
    // An empty string makes the second field readable with nothing before the caret, which must
    // win over the remembered paste. No value leaves the field unreadable.
    std::optional<std::string> secondBefore{};
    bool copiedOnlyBetween = false;
  };
  const Case cases[] = {
      {"after a full stop", "for them.", {"Next", " Next"}},
      {"after a word", "than he was", {"Next", " Next"}},
      {"after a question mark beyond ASCII", "\u4F60\u597D\uFF1F", {"Next", " Next"}},
      {"after a closing quote", "he said \u201Cno.\u201D", {"Next", " Next"}},
      {"after a space", "for them. ", {"Next"}},
      {"after a line break", "for them.\n", {"Next"}},
      {"after an opening bracket", "see (", {"Next"}},
      {"after a dash", "and then -", {"Next"}},
      {"the focus left the window between", "for them.", {"Next"}, true},
      {"another window", "for them.", {"Next"}, false, 78},
      {"the field can be read: its text decides", "for them.", {"Next"}, false, 77, ""},
      {"a delivery without a paste between", "for them.", {"Next"}, false, 77, std::nullopt, true},
  };
  std::uint32_t watched = 0;
  bool focusLeft = false;
  // The first function starts watching a window and clears the flag; the second says whether the
  // focus is still in that window. Both capture local variables by reference, so they may run only
  // while this test does.
  controller->services().delivery.focusBetweenPastes = {
      [&](std::uint32_t window) { watched = window, focusLeft = false; },
      [&](std::uint32_t window) { return window == watched && !focusLeft; }};
  const auto unreadableField = [](std::uint32_t window) {
    PasteTarget field = textField();
    field.element = std::nullopt;  // not on the accessibility bus
    field.window = window;
    return field;
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    target = unreadableField(77);
    const auto first = deliver(each.first);
    loop->advance(3);
    ASSERT_EQ(first->outcome, Outcome::sent);
    // Set after the first paste, because starting the watch clears the flag and an earlier value
    // would be lost.
    focusLeft = each.focusLeft;
    // With automatic paste off this delivery stops at the clipboard. It still ends the run: the
    // next paste gets no space, although the last text pasted into the window was "for them."
    if (each.copiedOnlyBetween) {
      controller->autoPaste.set(false);
      deliver("copied only");
      loop->advance(3);
      controller->autoPaste.set(true);
    }
    target = unreadableField(each.secondWindow);
    if (each.secondBefore)
      target->element = platform::desktop::AccessibleDescription{"AXTextField", std::nullopt, "text", true,
                                                                 each.secondBefore};
    // Cleared after the first and any middle delivery, so that only the writes of the second
    // dictation are compared.
    pasteboard->written.clear();
    const auto second = deliver("Next");
    loop->advance(3);
    EXPECT_EQ(second->outcome, Outcome::sent);
    EXPECT_EQ(pasteboard->written, each.written);
    EXPECT_EQ(controller->history().entries().front().text, "Next") << "History keeps what was said";
  }
}

// The first check comes at once and the others 50 ms apart, so the 40th falls at 1.95 s. One last
// wait ends at 2.0 s and the delivery gives up without a 41st check. The test looks at 1.94 s,
// before the end, and at 2.01 s, just after it.
TEST_F(DeliveryTest, TheWaitEndsAboutTwoSecondsLaterWithoutCheckingAgain) {
  int checks = 0;
  // The comma operator counts the call and then answers that the keys are still down.
  controller->services().delivery.modifierKeysDown = [&] { return ++checks, true; };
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
  // Checks at 0, 0.05 and 0.10 s have found the keys held. They are let go at 0.12 s, the check at
  // 0.15 s sees it, and the second advance reaches 0.18 s.
  loop->advance(0.12);
  modifiersDown = false;
  EXPECT_FALSE(result->finished);
  loop->advance(0.06);
  EXPECT_TRUE(result->finished);
  EXPECT_EQ(result->outcome, Outcome::sent);
  EXPECT_EQ(controller->status(), "Paste sent to Editor \u00B7 Ctrl+V \u00B7 1.2s")
      << "the time is taken before the wait";
}

// Once a checker is installed, its answer replaces the polling: true means that the paste may go
// ahead, false that keys are held. The fixture's modifiersDown stays true throughout, yet the
// second delivery is sent.
TEST_F(DeliveryTest, AReplacedModifierCheckDecidesAlone) {
  std::function<void(bool)> answer;
  controller->services().delivery.modifiersChecker = [&](std::function<void(bool)> done) {
    // The callback is kept instead of being called, so the test chooses the moment. Each delivery
    // hands in its own, and the second one replaces the one already answered.
    answer = std::move(done);
  };
  modifiersDown = true;
  const auto result = deliver("checked");
  ASSERT_TRUE(answer);
  answer(false);
  // The outcome is there without advancing the loop, so the answer completes the delivery inside
  // the callback.
  EXPECT_EQ(result->outcome, Outcome::modifiersHeld);

  const auto second = deliver("checked again");
  answer(true);
  EXPECT_EQ(second->outcome, Outcome::sent);
}

// The clipboard and the history are served before the wait, so cancelling during the wait cannot
// take them back. What is dropped is the paste, the outcome and the status, which by then may
// belong to a later dictation.
TEST_F(DeliveryTest, CancellationWhileWaitingLeavesTheStatusAndKeepsTheRecord) {
  modifiersDown = true;
  auto task = std::make_shared<CancellableTask>();
  controller->status.set("a later dictation's status");
  const auto result = deliver("parked", false, 1.25, task);
  task->cancel();
  // One polling step is enough for the parked delivery to notice the cancellation and finish.
  loop->advance(0.05);
  EXPECT_TRUE(result->finished);
  EXPECT_EQ(result->outcome, std::nullopt);
  EXPECT_EQ(controller->status(), "a later dictation's status");
  EXPECT_TRUE(postedEvents.empty());
  EXPECT_EQ(pasteboard->written, std::vector<std::string>{"parked"});
  EXPECT_EQ(controller->history().entries().size(), 1u);
}

// Here the cancellation comes before the first step, so even the clipboard and the history stay as
// they were, and the delivery is finished as soon as the call returns.
TEST_F(DeliveryTest, ATaskCancelledBeforeDeliveryTouchesNothing) {
  auto task = std::make_shared<CancellableTask>();
  task->cancel();
  const auto result = deliver("late", false, 1.25, task);
  EXPECT_TRUE(result->finished);
  EXPECT_TRUE(pasteboard->written.empty());
  EXPECT_TRUE(controller->history().entries().empty());
}

}  // namespace
}  // namespace quedra
