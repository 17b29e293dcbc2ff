/*
 * Finds the range of a float array and turns its values into unsigned bytes, with 16-lane, 8-lane
 * and plain forms of each pass. rangeOf and quantize cut inputs above kPiece into pieces, and
 * rangeIn and quantizeIn pick the form. The vector forms hand their leftover values to the plain
 * one, so the forms must agree bit for bit. Int8Linear runs rangeOf first, since the scale and
 * zero point it passes to quantize come from that range.
 */
#include "platform/ml/detail/InputQuantizing.hpp"

#include <ATen/Parallel.h>
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/ml/detail/LaneVectors.hpp"

namespace platform::detail {
namespace {

// Values per piece: fewer are done on the calling thread, since waking the other threads
// costs more than the work.
constexpr std::int64_t kPiece = 16384;

// Starts as the empty range, low above high, so the first value replaces both and merging an
// untouched Range changes nothing.
struct Range {
  float low = std::numeric_limits<float>::infinity();
  float high = -std::numeric_limits<float>::infinity();
  bool nan = false;
};

Range plainRange(const float* values, std::int64_t count) {
  Range range;
  for (std::int64_t i = 0; i < count; ++i) {
    const float v = values[i];
    // Comparisons with a NaN are false, so one never enters low or high here; v != v is what
    // records it.
    range.low = v < range.low ? v : range.low;
    range.high = v > range.high ? v : range.high;
    range.nan |= v != v;
  }
  return range;
}

template <typename Vectors>
Range rangeInVectors(const float* values, std::int64_t count) {
  constexpr int kLanes = Vectors::kLanes;
  typename Vectors::Floats low = Vectors::broadcast(std::numeric_limits<float>::infinity());
  typename Vectors::Floats high = Vectors::broadcast(-std::numeric_limits<float>::infinity());
  unsigned nan = 0;
  std::int64_t i = 0;
  for (; i + kLanes <= count; i += kLanes) {
    const typename Vectors::Floats v = Vectors::load(values + i);
    low = Vectors::min(low, v);
    high = Vectors::max(high, v);
    nan |= Vectors::nanLanes(v);
  }
  // The tail goes through the plain loop: 35 values in 16 lanes are two vectors and 3 left over.
  // With fewer values than lanes, the vectors stay infinite and the merge below ignores them.
  Range range = plainRange(values + i, count - i);
  float lows[kLanes];
  float highs[kLanes];
  Vectors::store(lows, low);
  Vectors::store(highs, high);
  for (int lane = 0; lane < kLanes; ++lane) {
    range.low = std::min(range.low, lows[lane]);
    range.high = std::max(range.high, highs[lane]);
  }
  range.nan |= nan != 0;
  return range;
}

// flatten inlines the template and its helpers here, so they are compiled for this target. It must
// run only where the processor has AVX-512F.
__attribute__((target("avx512f"), flatten)) Range wideRange(const float* values, std::int64_t count) {
  return rangeInVectors<SixteenLanes>(values, count);
}

__attribute__((target("avx2,fma"), flatten)) Range eightRange(const float* values, std::int64_t count) {
  return rangeInVectors<EightLanes>(values, count);
}

// Not inlined into the wide form, where the compiler could fuse the multiply and the add
// into one step with one rounding instead of the library's two.
__attribute__((noinline)) void plainQuantize(const float* values, std::int64_t count, float inverseScale,
                                             float zero, std::uint8_t* levels) {
  for (std::int64_t i = 0; i < count; ++i) {
    // A tie goes to the even level in the default rounding mode: 0.25 × 10 + 128 = 130.5 gives
    // 130.
    const float level = std::nearbyint(values[i] * inverseScale + zero);
    levels[i] = static_cast<std::uint8_t>(std::clamp(level, 0.0f, 255.0f));
  }
}

__attribute__((target("avx512f"))) void wideQuantize(const float* values, std::int64_t count,
                                                     float inverseScale, float zero, std::uint8_t* levels) {
  const __m512 scale = _mm512_set1_ps(inverseScale);
  const __m512 shift = _mm512_set1_ps(zero);
  const __m512 lowest = _mm512_setzero_ps();
  const __m512 highest = _mm512_set1_ps(255.0f);
  std::int64_t i = 0;
  for (; i + 16 <= count; i += 16) {
    // The rounding forms of multiply and add, which the compiler never fuses into one.
    // (Masked, as above.)
    __m512 v = _mm512_loadu_ps(values + i);
    v = _mm512_mask_mul_round_ps(v, 0xFFFF, v, scale, _MM_FROUND_CUR_DIRECTION);
    v = _mm512_mask_add_round_ps(v, 0xFFFF, v, shift, _MM_FROUND_CUR_DIRECTION);
    // Held to 0..255 before the conversion: a value below the int32 range would convert to
    // 0x80000000, which the unsigned narrowing would turn into 255 instead of 0. As both bounds
    // are whole numbers, holding first gives the same level as plainQuantize's rounding first.
    v = _mm512_mask_max_ps(v, 0xFFFF, v, lowest);
    v = _mm512_mask_min_ps(v, 0xFFFF, v, highest);
    const __m512i whole = _mm512_mask_cvtps_epi32(_mm512_setzero_si512(), 0xFFFF, v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(levels + i),
                     _mm512_mask_cvtusepi32_epi8(_mm_setzero_si128(), 0xFFFF, whole));
  }
  plainQuantize(values + i, count - i, inverseScale, zero, levels + i);
}

// Without "fma" in its target, so that the compiler cannot fuse the multiply and the add.
__attribute__((target("avx2"))) void eightQuantize(const float* values, std::int64_t count,
                                                   float inverseScale, float zero, std::uint8_t* levels) {
  const __m256 scale = _mm256_set1_ps(inverseScale);
  const __m256 shift = _mm256_set1_ps(zero);
  const __m256 lowest = _mm256_setzero_ps();
  const __m256 highest = _mm256_set1_ps(255.0f);
  std::int64_t i = 0;
  for (; i + 8 <= count; i += 8) {
    __m256 v = _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(values + i), scale), shift);
    v = _mm256_min_ps(_mm256_max_ps(v, lowest), highest);
    const __m256i whole = _mm256_cvtps_epi32(v);
    // The halves are packed as two 128-bit registers because a 256-bit pack works within each half
    // and would leave the eight values out of order.
    const __m128i words = _mm_packus_epi32(_mm256_castsi256_si128(whole), _mm256_extracti128_si256(whole, 1));
    // Stores the low eight bytes only, so nothing past these levels is overwritten.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(levels + i), _mm_packus_epi16(words, words));
  }
  plainQuantize(values + i, count - i, inverseScale, zero, levels + i);
}

Range rangeIn(const float* values, std::int64_t count, Lanes lanes) {
  switch (lanes) {
    case Lanes::sixteen:
      return wideRange(values, count);
    case Lanes::eight:
      return eightRange(values, count);
    case Lanes::one:
      break;
  }
  return plainRange(values, count);
}

void quantizeIn(const float* values, std::int64_t count, float inverseScale, float zero, std::uint8_t* levels,
                Lanes lanes) {
  switch (lanes) {
    case Lanes::sixteen:
      return wideQuantize(values, count, inverseScale, zero, levels);
    case Lanes::eight:
      return eightQuantize(values, count, inverseScale, zero, levels);
    case Lanes::one:
      return plainQuantize(values, count, inverseScale, zero, levels);
  }
}

}  // namespace

std::pair<float, float> rangeOf(const float* values, std::int64_t count, Lanes lanes) {
  const auto measure = [lanes](const float* start, std::int64_t length) {
    return rangeIn(start, length, lanes);
  };
  Range range;
  if (count <= kPiece) {
    range = measure(values, count);
  } else {
    // 40,000 values make 3 pieces, the last of 7,232. Each piece writes its own element of ranges,
    // so the threads need no lock.
    const std::int64_t pieces = (count + kPiece - 1) / kPiece;
    std::vector<Range> ranges(pieces);
    at::parallel_for(0, pieces, 1, [&](std::int64_t first, std::int64_t end) {
      for (std::int64_t piece = first; piece < end; ++piece) {
        const std::int64_t start = piece * kPiece;
        ranges[piece] = measure(values + start, std::min(kPiece, count - start));
      }
    });
    for (const Range& piece : ranges) {
      range.low = std::min(range.low, piece.low);
      range.high = std::max(range.high, piece.high);
      range.nan |= piece.nan;
    }
  }
  // Only low reports a NaN; high keeps whatever the comparisons left, so test low before using
  // either.
  if (range.nan) range.low = std::numeric_limits<float>::quiet_NaN();
  return {range.low, range.high};
}

void quantize(const float* values, std::int64_t count, float inverseScale, std::int32_t zeroPoint,
              std::uint8_t* levels, Lanes lanes) {
  const auto zero = static_cast<float>(zeroPoint);
  const auto convert = [&](std::int64_t start, std::int64_t length) {
    quantizeIn(values + start, length, inverseScale, zero, levels + start, lanes);
  };
  if (count <= kPiece) {
    convert(0, count);
    return;
  }
  // A thread converts its whole run of pieces in one call: of 40,000 values, pieces 1 and 2 are
  // start 16,384 and length 23,616. A level depends on no other value, so nothing is merged.
  at::parallel_for(0, (count + kPiece - 1) / kPiece, 1, [&](std::int64_t first, std::int64_t end) {
    const std::int64_t start = first * kPiece;
    convert(start, std::min(end * kPiece, count) - start);
  });
}

}  // namespace platform::detail
