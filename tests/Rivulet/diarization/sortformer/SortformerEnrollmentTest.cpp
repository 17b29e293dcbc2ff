/*
 * Enrolls voices made of tones and checks which slot takes the name, using a scripted model that
 * puts a low tone in slot 0 and a high one in slot 1. An enrollment runs the voice through the
 * model, picks the slot that spoke most and names it, keeping the model's memory of the voice but
 * no segments or frames. When it is refused or fails, names and memory must be as they were
 * before, which the tests check against a state taken beforehand.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Rivulet/diarization/sortformer/SortformerDiarizer.hpp"
#include "Rivulet/diarization/sortformer/SortformerError.hpp"
#include "tests/Rivulet/diarization/sortformer/ScriptedSortformerModel.hpp"

namespace rivulet {
namespace {

using testing::ScriptedSortformerModel;
using testing::toneRecording;

constexpr float kLow = 300;
constexpr float kHigh = 2500;

// Gives no value both for a slot without a speaker and for a speaker without a name, so the tests
// below do not tell the two apart.
std::optional<std::string> nameAt(const SortformerDiarizer& diarizer, std::int64_t slot) {
  // Held in a local so that the iterator found in it stays valid until the name is read.
  const auto speakers = diarizer.timeline()->speakers();
  const auto it = speakers.find(slot);
  return it == speakers.end() ? std::nullopt : it->second->name();
}

TEST(SortformerEnrollmentTest, TheSlotThatSpokeMostTakesTheName) {
  struct Case {
    const char* what;
    std::vector<std::pair<float, float>> voice;
    std::optional<std::string> name;
    bool overwriting;
    // No value means that enrollSpeaker must return null.
    std::optional<std::int64_t> enrolledSlot;
    std::optional<std::string> slot0Name;  // Alice holds slot 0 before each case
    std::optional<std::string> slot1Name;
  };
  // In the last case both voices speak, 1 s against 2 s. Slot 1 wins and is free, so the name
  // Alice in slot 0 does not stand in the way.
  const Case cases[] = {
      {"a new voice into a free slot", {{kHigh, 3.0f}}, "Bob", false, 1, "Alice", "Bob"},
      {"a named slot is not renamed without leave",
       {{kLow, 3.0f}},
       "Bob",
       false,
       std::nullopt,
       "Alice",
       std::nullopt},
      {"a named slot is renamed with leave", {{kLow, 3.0f}}, "Bob", true, 0, "Bob", std::nullopt},
      {"no name never clears the slot's name", {{kLow, 3.0f}}, std::nullopt, false, 0, "Alice", std::nullopt},
      {"silence enrolls nobody", {{0, 3.0f}}, "Bob", false, std::nullopt, "Alice", std::nullopt},
      {"a second is too short for one chunk",
       {{kHigh, 1.0f}},
       "Bob",
       false,
       std::nullopt,
       "Alice",
       std::nullopt},
      {"the slot with most speech wins", {{kLow, 1.0f}, {kHigh, 2.0f}}, "Bob", false, 1, "Alice", "Bob"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh model and diarizer for each case, so that no memory or name carries over.
    auto model = std::make_shared<ScriptedSortformerModel>();
    SortformerDiarizer diarizer;
    diarizer.initialize(model);
    ASSERT_TRUE(diarizer.enrollSpeaker(toneRecording({{kLow, 3.0f}}), std::nullopt, "Alice", false));
    const auto before = diarizer.state();

    const auto enrolled = diarizer.enrollSpeaker(toneRecording(c.voice), std::nullopt, c.name, c.overwriting);
    // Asserted, not just expected: the slot is dereferenced below whenever a speaker came back.
    ASSERT_EQ(enrolled != nullptr, c.enrolledSlot.has_value());
    if (enrolled) {
      EXPECT_EQ(enrolled->index(), *c.enrolledSlot);
    }
    EXPECT_EQ(nameAt(diarizer, 0), c.slot0Name);
    EXPECT_EQ(nameAt(diarizer, 1), c.slot1Name);
    // The enrollment audio leaves no trace on the timeline, so the recording that follows starts
    // at frame 0.
    EXPECT_FALSE(diarizer.timeline()->hasSegments());
    EXPECT_EQ(diarizer.numFramesProcessed(), 0);
    const auto after = diarizer.state();
    if (enrolled) {
      // The sum is compared because it does not matter whether the FIFO or the speaker cache took
      // the new frames.
      EXPECT_GT(after.fifoLength + after.spkcacheLength, before.fifoLength + before.spkcacheLength);
    } else {
      // A voice that was not enrolled leaves the model's memory as it was.
      EXPECT_EQ(after.fifo, before.fifo);
      EXPECT_EQ(after.spkcacheLength, before.spkcacheLength);
    }
  }
}

TEST(SortformerEnrollmentTest, TiesGoToTheLowestSlot) {
  auto model = std::make_shared<ScriptedSortformerModel>();
  // The low voice now sounds in both slots equally. Slot 3 is listed first, so picking slot 2
  // shows that the index decides and not the order.
  model->lowSlots = {3, 2};
  SortformerDiarizer diarizer;
  diarizer.initialize(model);
  const auto enrolled = diarizer.enrollSpeaker(toneRecording({{kLow, 3.0f}}), std::nullopt, "Ada", false);
  ASSERT_TRUE(enrolled);
  EXPECT_EQ(enrolled->index(), 2);
  // The slot that lost the tie must not be left behind as a speaker.
  EXPECT_EQ(diarizer.timeline()->speakers().size(), 1u);
}

TEST(SortformerEnrollmentTest, AnErrorRollsTheEnrollmentBack) {
  auto model = std::make_shared<ScriptedSortformerModel>();
  SortformerDiarizer diarizer;
  diarizer.initialize(model);
  ASSERT_TRUE(diarizer.enrollSpeaker(toneRecording({{kLow, 3.0f}}), std::nullopt, "Alice", false));
  const auto before = diarizer.state();
  // The counter runs on from Alice's enrollment. Adding 2 makes Bob's third chunk fail, when two
  // have already changed the memory and there is something to roll back.
  model->failOnCall = model->calls + 2;
  EXPECT_THROW(diarizer.enrollSpeaker(toneRecording({{kHigh, 3.0f}}), std::nullopt, "Bob", false),
               SortformerError);
  EXPECT_EQ(diarizer.state().fifo, before.fifo);
  EXPECT_EQ(diarizer.timeline()->speakers().size(), 1u);
  EXPECT_EQ(nameAt(diarizer, 0), "Alice");
  EXPECT_FALSE(diarizer.timeline()->hasSegments());
  EXPECT_EQ(diarizer.numFramesProcessed(), 0);

  SortformerDiarizer unloaded;
  // Empty audio returns null even without a model, while a real voice then throws.
  EXPECT_FALSE(unloaded.enrollSpeaker({}, std::nullopt, "Bob", false));  // empty: nothing to do
  EXPECT_THROW(unloaded.enrollSpeaker(toneRecording({{kLow, 3.0f}}), std::nullopt, "Bob", false),
               SortformerError);
}

}  // namespace
}  // namespace rivulet
