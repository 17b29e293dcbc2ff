// The texts and fractions of a load's phases: sizes and time left while downloading, the
// conversion's own percent, one text per whole percent, and no way back once loading.
// A hand-driven clock stands in for time.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "Quedra/speech/LoadProgress.hpp"

namespace quedra {
namespace {

using std::chrono::seconds;

struct Recorder {
  std::vector<std::string> texts;
  std::vector<double> fractions;
  std::chrono::steady_clock::time_point now;

  LoadProgress progress(std::string subject = "Parakeet") {
    return LoadProgress(
        std::move(subject), [this](const std::string& text) { texts.push_back(text); },
        [this](double fraction) { fractions.push_back(fraction); }, [this] { return now; });
  }
};

TEST(LoadProgressTest, SizesAndTimesReadAsAPersonSaysThem) {
  const std::pair<std::int64_t, const char*> sizes[] = {{0, "0 MB"},
                                                        {999'999, "0 MB"},
                                                        {845'400'000, "845 MB"},
                                                        {999'999'999, "999 MB"},
                                                        {1'000'000'000, "1.0 GB"},
                                                        {1'620'000'000, "1.6 GB"},
                                                        {2'460'000'000, "2.5 GB"}};
  for (const auto& [bytes, text] : sizes) EXPECT_EQ(LoadProgress::size(bytes), text) << bytes;
  const std::pair<seconds, const char*> times[] = {
      {seconds(0), "less than a minute left"}, {seconds(59), "less than a minute left"},
      {seconds(60), "about 1 min left"},       {seconds(89), "about 1 min left"},
      {seconds(90), "about 2 min left"},       {seconds(3600), "about 60 min left"}};
  for (const auto& [left, text] : times) EXPECT_EQ(LoadProgress::timeLeft(left), text) << left.count();
}

TEST(LoadProgressTest, TheDownloadShowsItsSizeAndTheTimeLeftOnceTheRateIsKnown) {
  Recorder recorder;
  LoadProgress progress = recorder.progress();
  progress.downloading(0.0, 0, 2'400'000'000);
  recorder.now += seconds(1);
  progress.downloading(0.05, 120'000'000, 2'400'000'000);  // a second says little of the rate
  recorder.now += seconds(19);
  progress.downloading(0.25, 600'000'000, 2'400'000'000);    // a fifth more in 19 s: 71 s to go
  progress.downloading(0.2501, 600'240'000, 2'400'000'000);  // the same percent: no new text
  // A file of unknown size reports its share alone.
  progress.downloading(0.5);
  EXPECT_EQ(recorder.texts, (std::vector<std::string>{
                                "Downloading Parakeet\u2026 0 MB of 2.4 GB",
                                "Downloading Parakeet\u2026 120 MB of 2.4 GB",
                                "Downloading Parakeet\u2026 600 MB of 2.4 GB \u00B7 about 1 min left",
                                "Downloading Parakeet\u2026 50% \u00B7 less than a minute left",
                            }));
  EXPECT_EQ(recorder.fractions, (std::vector<double>{0.0, 0.05, 0.25, 0.5}));
}

TEST(LoadProgressTest, EachPhaseHasItsOwnFractionAndLoadingIsTheLast) {
  Recorder recorder;
  LoadProgress progress = recorder.progress("model");
  progress.status("Preparing model\u2026");
  progress.downloading(0.999);
  progress.converting(0.0);
  progress.converting(0.004);  // still 0 %
  progress.converting(0.42);
  progress.loading();
  // The package checks its files again for each stage it loads: no download to show.
  progress.checking();
  progress.downloading(1.0);
  progress.converting(1.0);
  progress.loading();
  progress.status("Warming up\u2026");
  EXPECT_EQ(recorder.texts,
            (std::vector<std::string>{"Preparing model\u2026", "Downloading model\u2026 99%",
                                      "Converting model\u2026 0%", "Converting model\u2026 42%",
                                      "Loading model\u2026", "Warming up\u2026"}));
  EXPECT_EQ(recorder.fractions, (std::vector<double>{0.999, 0.0, 0.42, 1.0}));
}

// The next file of a download starts its own count: the time left is measured from there,
// not from bytes a resumed file already had.
TEST(LoadProgressTest, TheRateStartsAgainWhenTheFractionGoesBack) {
  Recorder recorder;
  LoadProgress progress = recorder.progress();
  progress.downloading(0.9);
  recorder.now += seconds(10);
  progress.downloading(0.1);
  recorder.now += seconds(1);
  progress.downloading(0.2);  // one second since it went back: too soon to tell
  recorder.now += seconds(9);
  progress.downloading(0.6);  // half in 10 s: about 8 s to go
  EXPECT_EQ(recorder.texts.back(), "Downloading Parakeet\u2026 60% \u00B7 less than a minute left");
  EXPECT_EQ(recorder.texts[2], "Downloading Parakeet\u2026 20%");
}

}  // namespace
}  // namespace quedra
