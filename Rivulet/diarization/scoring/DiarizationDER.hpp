// Scores a diarization hypothesis against a reference on a fixed frame grid: hypothesis
// speakers are mapped one-to-one onto reference speakers so that their co-active time is
// largest, an optional collar around every reference boundary is left out, and missed,
// false-alarm and confused speech are counted. Pure functions; thread-safe.
#pragma once

#include <vector>

#include "Rivulet/diarization/scoring/DERResult.hpp"
#include "Rivulet/diarization/scoring/DERSpeakerSegment.hpp"

namespace rivulet::DiarizationDER {

// The frame a time falls on: t / frameStep rounded to the nearest integer, exact halves
// going down; saturated at ±9e18 for times beyond that (0 for NaN).
long long frameOf(double seconds, double frameStep);

// The error rate of `hyp` against `ref`. Time t lies on frame round(t / frameStep), a
// segment covers frames [frame(start), frame(end)), and `collar` is the total width
// excluded around each reference boundary (half on either side). Speakers are numbered in
// order of first appearance; among equally good mappings the reference speaker listed
// first wins. Throws DiarizerError(processingFailed) for a frame step that is not above
// zero, a negative or non-numeric collar, a segment time that is not finite, or a grid
// too large to hold.
DERResult compute(const std::vector<DERSpeakerSegment>& ref, const std::vector<DERSpeakerSegment>& hyp,
                  double frameStep = 0.01, double collar = 0.0);

}  // namespace rivulet::DiarizationDER
