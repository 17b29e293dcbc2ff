// Paste Last: the newest history entry delivered again on the same road, only when idle,
// pasted even with automatic paste off and never recorded again.
#include <gtest/gtest.h>

#include "Quedra/controller/Controller.hpp"
#include "Quedra/controller/PasteLast.hpp"
#include "Quedra/runtime/CancellableTask.hpp"
#include "Quedra/stores/HistoryStore.hpp"
#include "Quedra/stores/StatsStore.hpp"
#include "tests/Quedra/support/DeliveryFixture.hpp"

namespace quedra {
namespace {

using Phase = Controller::Phase;
using PasteLastTest = testing::DeliveryFixture;

// The three counts taken after the paste tell a delivery from a new dictation: text and key events
// go out, while history and statistics stay at the two deliveries made beforehand.
TEST_F(PasteLastTest, PastesTheNewestEvenWithAutomaticPasteOffAndRecordsNothing) {
  controller->pasteLast().paste();
  loop->runPending();
  EXPECT_TRUE(pasteboard->written.empty()) << "an empty history gives nothing to paste";

  deliver("older");
  deliver("newest");
  controller->autoPaste.set(false);
  // The two deliveries left their own events and text behind; without clearing both, the counts
  // below would include them.
  postedEvents.clear();
  pasteboard->written.clear();
  controller->pasteLast().paste();
  loop->runPending();
  EXPECT_EQ(pasteboard->written, std::vector<std::string>{"newest"});
  EXPECT_EQ(postedEvents.size(), 2u);
  EXPECT_EQ(controller->status(), "Paste sent to Editor \u00B7 Ctrl+V \u00B7 0.0s");
  EXPECT_EQ(controller->history().entries().size(), 2u);
  EXPECT_EQ(controller->stats().days().front().dictations, 2);
  // The handle is empty again once the paste has finished, so a set task means one is still under
  // way.
  EXPECT_FALSE(controller->pasteLast().task());

  controller->phase.set(Phase::loading);
  controller->pasteLast().paste();
  loop->runPending();
  // The one entry is the earlier "newest"; a paste outside the idle phase would have made it two.
  EXPECT_EQ(pasteboard->written.size(), 1u) << "only when idle";
}

TEST_F(PasteLastTest, ASecondOneCancelsTheFirst) {
  deliver("newest");
  // Held modifiers keep the first paste waiting, so its task still exists when the second one
  // starts.
  modifiersDown = true;
  controller->pasteLast().paste();
  loop->runPending();
  // Keep a copy of the handle, because the second paste puts its own task in that place.
  const auto first = controller->pasteLast().task();
  controller->pasteLast().paste();
  EXPECT_TRUE(first->isCancelled());
  modifiersDown = false;
  loop->advance(0.1);
  // Each paste posts two events, so 2 + 2 = 4; a first one that still went through would make 6.
  EXPECT_EQ(postedEvents.size(), 4u) << "the dictation's paste and the second Paste Last";
  EXPECT_FALSE(controller->pasteLast().task());
}

}  // namespace
}  // namespace quedra
