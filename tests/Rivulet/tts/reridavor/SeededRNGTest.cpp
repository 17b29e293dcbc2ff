// The seeded generator against values worked out by hand from SplitMix64 and xoshiro256**
// (independent big-integer arithmetic), its bounded draw with a rejection, and the noise.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Rivulet/tts/reridavor/SeededRNG.hpp"

namespace rivulet {
namespace {

constexpr std::uint32_t kUnitBound = (1U << 24) + 1U;

TEST(SeededRNGTest, SeedingAndOutputsMatchHandComputedValues) {
  struct Case {
    std::uint64_t seed;
    std::array<std::uint64_t, 4> state;
    std::array<std::uint64_t, 3> outputs;
  };
  const Case cases[] = {
      {0,
       {0xe220a8397b1dcdafULL, 0x6e789e6aa1b965f4ULL, 0x06c45d188009454fULL, 0xf88bb8a8724c81ecULL},
       {0x99ec5f36cb75f2b4ULL, 0xbf6e1f784956452aULL, 0x1a5f849d4933e6e0ULL}},
      {42,
       {0xbdd732262feb6e95ULL, 0x28efe333b266f103ULL, 0x47526757130f9f52ULL, 0x581ce1ff0e4ae394ULL},
       {0x15780b2e0c2ec716ULL, 0x6104d9866d113a7eULL, 0xae17533239e499a1ULL}},
      {UINT64_MAX,
       {0xe4d971771b652c20ULL, 0xe99ff867dbf682c9ULL, 0x382ff84cb27281e9ULL, 0x6d1db36ccba982d2ULL},
       {0x8f5520d52a7ead08ULL, 0xc476a018caa1802dULL, 0x81de31c0d260469eULL}},
  };
  for (const Case& c : cases) {
    SeededRNG rng(c.seed);
    EXPECT_EQ(rng.state(), c.state) << c.seed;
    for (std::uint64_t expected : c.outputs) EXPECT_EQ(rng.next(), expected) << c.seed;
  }
}

TEST(SeededRNGTest, BoundedDrawsRejectTheLowBandAndCopiesContinueAlike) {
  SeededRNG rng(42);
  const std::vector<std::uint32_t> draws{rng.next(kUnitBound), rng.next(kUnitBound), rng.next(kUnitBound),
                                         rng.next(kUnitBound)};
  EXPECT_EQ(draws, (std::vector<std::uint32_t>{798407, 7147834, 3794073, 242528}));

  // Seed 358's first 32-bit value (1938544525) lands below 16776961 once multiplied, so it is
  // drawn again; accepting it would give 7572440.
  SeededRNG rejecting(358);
  EXPECT_EQ(rejecting.next(kUnitBound), 5924185U);
  SeededRNG reference(358);
  reference.next();
  reference.next();
  EXPECT_EQ(rejecting, reference);

  SeededRNG original(9);
  original.next();
  SeededRNG copy = original;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(copy.next(), original.next());
  EXPECT_THROW(original.next(0U), std::invalid_argument);
}

TEST(SeededRNGTest, NoiseIsTheCosineHalfOfBoxMullerAndAdvancesAlikeAtZeroTemperature) {
  // Seed 7 draws k = 5175670, 5195821, 9776250, 1998962; the values below are the Box-Muller
  // cosines of those in double precision.
  SeededRNG rng(7);
  const std::vector<float> noise = rng.gaussianNoise(1.0F, 2);
  EXPECT_NEAR(noise[0], -0.5618438037, 1e-5);
  EXPECT_NEAR(noise[1], 0.7614128671, 1e-5);

  SeededRNG cold(7);
  SeededRNG warm(7);
  const std::vector<float> zeros = cold.gaussianNoise(0.0F, 32);
  warm.gaussianNoise(0.7F, 32);
  for (float value : zeros) EXPECT_EQ(value, 0.0F);
  EXPECT_EQ(cold, warm);

  SeededRNG scaled(7);
  const std::vector<float> hot = scaled.gaussianNoise(4.0F, 2);
  EXPECT_NEAR(hot[0], 2.0F * noise[0], 1e-5);
}

}  // namespace
}  // namespace rivulet
