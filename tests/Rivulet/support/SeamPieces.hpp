// The word pieces the seam tests merge and collapse: case variants of one word ("▁the",
// "▁The", "▁THE"), pieces that end or continue a word, punctuation and odd pieces.
#pragma once

#include <cstdint>
#include <vector>

#include "Rivulet/asr/result/FrameToken.hpp"
#include "tests/Rivulet/support/LongAudioFixture.hpp"

namespace rivulet::testing::seam {

using Tokens = std::vector<FrameToken>;

// Ids run upward from 1 to 24 in this order, so inserting a name shifts those after it. The fixed
// 64-bit type matches the token ids, so the names can be used directly wherever an id is expected.
enum : std::int64_t {
  kThe = 1,
  kTheCapital,
  kTheUpper,
  kCat,
  kSat,
  kOn,
  kMa,
  // This and the next two pieces carry no word marker, so they continue the word before them: kMa
  // then kT reads "mat".
  kT,
  kTs,
  kIng,
  kHello,
  kHelloCapital,
  kStop,
  // A case pair like kThe and kTheCapital, but with a digit as its first character.
  kSecond,
  kSecondUpper,
  kX,
  kY,
  kZ,
  kQ,
  kW,
  kComma,
  kDollar,
  // Starts with a plain space where the other word starts use the "▁" marker.
  kSpaceX,
  // Has an entry with empty text, which differs from an id that the vocabulary lacks.
  kEmpty
};

// Built once on first use and shared by the files that include it. Entries are keyed by name, so
// they follow the enum if its ids shift, but a new name needs its own entry here.
inline const Vocabulary& vocabulary() {
  static const Vocabulary pieces = {{kThe, "\u2581the"},
                                    {kTheCapital, "\u2581The"},
                                    {kTheUpper, "\u2581THE"},
                                    {kCat, "\u2581cat"},
                                    {kSat, "\u2581sat"},
                                    {kOn, "\u2581on"},
                                    {kMa, "\u2581ma"},
                                    {kT, "t"},
                                    {kTs, "ts"},
                                    {kIng, "ing"},
                                    {kHello, "\u2581hello"},
                                    {kHelloCapital, "\u2581Hello"},
                                    {kStop, "."},
                                    {kSecond,
                                     "\u2581"
                                     "2nd"},
                                    {kSecondUpper,
                                     "\u2581"
                                     "2ND"},
                                    {kX, "\u2581x"},
                                    {kY, "\u2581y"},
                                    {kZ, "\u2581z"},
                                    {kQ, "\u2581q"},
                                    {kW, "\u2581w"},
                                    {kComma, ","},
                                    {kDollar, "$"},
                                    {kSpaceX, " x"},
                                    {kEmpty, ""}};
  return pieces;
}

inline FrameToken at(std::int64_t token, std::int64_t frame, float confidence = 0.9f) {
  return {token, frame, confidence, 1};
}

// The recognizer's overlap: words up to 25 frames apart count as one seam.
constexpr double kOverlap = 2.0;

}  // namespace rivulet::testing::seam
