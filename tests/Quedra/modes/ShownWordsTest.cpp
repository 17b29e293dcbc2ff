#include <gtest/gtest.h>

#include "Quedra/modes/ShownWords.hpp"

namespace quedra::LivePreviewBench {
namespace {

LivePreviewText words(std::vector<std::string> texts, double end = 0.5) {
  LivePreviewText text;
  for (auto& word : texts) {
    text.words.push_back({.word = word, .startTime = end - 0.25, .endTime = end});
    end += 0.5;
  }
  return text;
}

TEST(ShownWordsTest, AWordKeepsWhenItWasFirstShownUntilItsPositionChanges) {
  ShownWords tracker;
  tracker.update(words({"hello"}), 1.0);
  tracker.update(words({"hello", "world"}), 1.5);
  tracker.update(words({"hello", "word"}), 2.0);
  tracker.update(words({"hello", "word"}), 2.2);
  EXPECT_EQ(tracker.shown(), (std::vector<PreviewWord>{{"hello", 0.5, 1.0}, {"word", 1.0, 2.0}}));
  EXPECT_EQ(tracker.count(), 4);
  EXPECT_EQ(tracker.text(), "hello word");

  // Per position: a change in the middle leaves the word after it alone.
  tracker.update(words({"a", "b", "c"}), 3.0);
  tracker.update(words({"a", "x", "c"}), 4.0);
  EXPECT_EQ(tracker.shown()[2].shownAt, 3.0);
  EXPECT_EQ(tracker.shown()[1].shownAt, 4.0);

  // A word that goes and comes back is shown anew.
  tracker.update(words({}), 5.0);
  EXPECT_TRUE(tracker.shown().empty());
  EXPECT_EQ(tracker.text(), "");
  tracker.update(words({"a"}), 6.0);
  EXPECT_EQ(tracker.shown()[0].shownAt, 6.0);
  EXPECT_EQ(tracker.count(), 8);
}

}  // namespace
}  // namespace quedra::LivePreviewBench
