#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>
#include <vector>

#include "Rivulet/diarization/DiarizerError.hpp"
#include "Rivulet/diarization/scoring/DiarizationDER.hpp"

namespace rivulet {
namespace {

using Segments = std::vector<DERSpeakerSegment>;
using Mapping = std::map<std::string, std::string>;

// Reference A over 0-2 s and B over 2-4 s.
const Segments kTurns = {{"A", 0, 2}, {"B", 2, 4}};

struct Case {
  const char* name;
  Segments ref;
  Segments hyp;
  double frameStep;
  double collar;
  DERResult expected;
};

TEST(DiarizationDERTest, HandComputedCases) {
  const std::vector<Case> cases = {
      {"perfect under other labels",
       kTurns,
       {{"x", 0, 2}, {"y", 2, 4}},
       0.01,
       0,
       {0, 0, 0, 0, 4, {{"x", "A"}, {"y", "B"}}}},
      {"swapped labels score the same",
       kTurns,
       {{"B", 0, 2}, {"A", 2, 4}},
       0.01,
       0,
       {0, 0, 0, 0, 4, {{"B", "A"}, {"A", "B"}}}},
      // x shares 2 s with A and with B; A is listed first.
      {"one speaker for two", kTurns, {{"x", 0, 4}}, 0.01, 0, {0.5, 2, 0, 0, 4, {{"x", "A"}}}},
      {"all missed", kTurns, {}, 0.01, 0, {1, 0, 0, 4, 4, {}}},
      // 0.25 s left out on each side of 0, 2, 2 and 4, clipped at the grid's ends.
      {"collar", kTurns, {{"x", 0, 2}, {"y", 2, 4}}, 0.01, 0.5, {0, 0, 0, 0, 3, {{"x", "A"}, {"y", "B"}}}},
      {"collar keeps confusion away from the boundaries",
       kTurns,
       {{"x", 0, 4}},
       0.01,
       0.5,
       {0.5, 1.5, 0, 0, 3, {{"x", "A"}}}},
      {"no reference", {}, {{"x", 0, 1}}, 0.01, 0, {0, 0, 1, 0, 0, {}}},
      {"nothing at all", {}, {}, 0.01, 0, {0, 0, 0, 0, 0, {}}},
      {"half overlapping", {{"A", 0, 1}}, {{"x", 0.5, 1.5}}, 0.1, 0, {1, 0, 0.5, 0.5, 1, {{"x", "A"}}}},
      {"no overlap leaves the speaker unmatched", {{"A", 0, 1}}, {{"x", 2, 3}}, 0.1, 0, {2, 0, 1, 1, 1, {}}},
      // Overlapped reference speech: A 0-3 and B 2-4 against one speaker for all of it.
      {"overlap", {{"A", 0, 3}, {"B", 2, 4}}, {{"x", 0, 4}}, 0.01, 0, {0.4, 1, 0, 1, 5, {{"x", "A"}}}},
      {"overlap found",
       {{"A", 0, 3}, {"B", 2, 4}},
       {{"y", 2, 4}, {"x", 0, 3}},
       0.01,
       0,
       {0, 0, 0, 0, 5, {{"x", "A"}, {"y", "B"}}}},
      // More hypothesis speakers than reference speakers: beside the matched one the extra
      // speaker is false alarm, whether the reference speaks then or not.
      {"extra speaker", {{"A", 0, 2}}, {{"x", 0, 2}, {"z", 1, 3}}, 0.01, 0, {1, 0, 2, 0, 2, {{"x", "A"}}}},
  };
  for (const auto& c : cases) {
    const DERResult result = DiarizationDER::compute(c.ref, c.hyp, c.frameStep, c.collar);
    EXPECT_NEAR(result.der, c.expected.der, 1e-9) << c.name;
    EXPECT_NEAR(result.confusion, c.expected.confusion, 1e-9) << c.name;
    EXPECT_NEAR(result.falseAlarm, c.expected.falseAlarm, 1e-9) << c.name;
    EXPECT_NEAR(result.miss, c.expected.miss, 1e-9) << c.name;
    EXPECT_NEAR(result.totalRefSpeech, c.expected.totalRefSpeech, 1e-9) << c.name;
    EXPECT_EQ(result.mapping, c.expected.mapping) << c.name;
  }
}

TEST(DiarizationDERTest, FramesRoundHalvesDownAndEmptySegmentsOnlyWidenTheGrid) {
  EXPECT_EQ(DiarizationDER::frameOf(0.25, 0.1), 2);  // 2.5 rounds down
  EXPECT_EQ(DiarizationDER::frameOf(0.26, 0.1), 3);
  // Over 0.25-0.75 at 0.5 s frames a segment covers frame 0 only.
  const auto quarter = DiarizationDER::compute({{"A", 0.25, 0.75}}, {}, 0.5, 0);
  EXPECT_NEAR(quarter.totalRefSpeech, 0.5, 1e-12);
  // A zero-length reference segment adds a speaker and a wider grid but no speech; the
  // hypothesis past the real speech is then false alarm on that grid.
  const auto widened =
      DiarizationDER::compute({{"A", 0, 1}, {"B", 3, 3}}, {{"x", 0, 1}, {"y", 2, 3}}, 0.1, 0);
  EXPECT_NEAR(widened.totalRefSpeech, 1, 1e-12);
  EXPECT_NEAR(widened.falseAlarm, 1, 1e-12);
  EXPECT_EQ(widened.mapping, (Mapping{{"x", "A"}}));
}

TEST(DiarizationDERTest, RefusesInputOutsideItsLimits) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_THROW(DiarizationDER::compute(kTurns, kTurns, 0, 0), DiarizerError);
  EXPECT_THROW(DiarizationDER::compute(kTurns, kTurns, nan, 0), DiarizerError);
  EXPECT_THROW(DiarizationDER::compute(kTurns, kTurns, 0.01, -1), DiarizerError);
  EXPECT_THROW(DiarizationDER::compute(kTurns, {{"x", 0, inf}}, 0.01, 0), DiarizerError);
  EXPECT_THROW(DiarizationDER::compute({{"A", 0, 1e12}}, {}, 0.01, 0), DiarizerError);  // grid too large
}

// Finite but absurd times and collars have no integer frame: they are clamped to the grid
// (and to the frame range) before any conversion, never converted out of range.
TEST(DiarizationDERTest, FarOutTimesAndCollarsStayOnTheGrid) {
  EXPECT_EQ(DiarizationDER::frameOf(1e300, 0.01), 9'000'000'000'000'000'000LL);
  EXPECT_EQ(DiarizationDER::frameOf(-1e300, 0.01), -9'000'000'000'000'000'000LL);
  // A turn from -1e300 covers the grid from its start.
  const auto early = DiarizationDER::compute({{"A", -1e300, 2}}, {{"x", 0, 2}}, 0.01, 0);
  EXPECT_NEAR(early.totalRefSpeech, 2, 1e-9);
  EXPECT_NEAR(early.der, 0, 1e-12);
  // A collar wider than everything leaves no frame scored.
  const auto collared = DiarizationDER::compute(kTurns, {{"x", 0, 1}}, 0.01, 1e300);
  EXPECT_EQ(collared.totalRefSpeech, 0);
  EXPECT_EQ(collared.falseAlarm, 0);
}

}  // namespace
}  // namespace rivulet
