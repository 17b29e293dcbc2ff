#include "platform/ml/detail/StrideTwoPlaneConvolution.hpp"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/ml/detail/WideVectors.hpp"

namespace platform::detail {
namespace {

constexpr int kTaps = 9;

// Row `in`'s runs of `width` values (left, centre, right) from its `columns` values.
void splitPlain(const float* in, std::int64_t columns, std::int64_t width, float* left, float* centre,
                float* right) {
  left[0] = 0.0f;
  for (std::int64_t j = 0; j < width; ++j) {
    if (j > 0) left[j] = in[2 * j - 1];
    centre[j] = in[2 * j];
    right[j] = 2 * j + 1 < columns ? in[2 * j + 1] : 0.0f;
  }
}

// The same, 16 outputs at a time: the even and odd columns of 32 values, and the odd ones
// shifted by one for the left run. Writes whole vectors (the runs' padding).
__attribute__((target("avx512f"))) void splitWide(const float* in, std::int64_t columns, std::int64_t width,
                                                  float* left, float* centre, float* right) {
  const __m512i evens = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
  const __m512i odds = _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
  // The last of the previous odd values, then the first 15 of these.
  const __m512i shifted = _mm512_setr_epi32(15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30);
  __m512 previous = _mm512_setzero_ps();
  for (std::int64_t j = 0; j < width; j += 16) {
    const std::int64_t first = 2 * j;
    const __m512 low = _mm512_maskz_loadu_ps(lanesFrom(first, columns), in + first);
    const __m512 high = first + 16 < columns
                            ? _mm512_maskz_loadu_ps(lanesFrom(first + 16, columns), in + first + 16)
                            : _mm512_setzero_ps();
    const __m512 odd = _mm512_permutex2var_ps(low, odds, high);
    _mm512_storeu_ps(centre + j, _mm512_permutex2var_ps(low, evens, high));
    _mm512_storeu_ps(right + j, odd);
    _mm512_storeu_ps(left + j, _mm512_permutex2var_ps(previous, shifted, odd));
    previous = odd;
  }
}

// One input plane's rows, each split into the three runs of columns its taps read: for output
// column j, columns 2j - 1, 2j and 2j + 1 (zero outside the row). Each run is padded to whole
// 512-bit vectors, so a kernel may read any of its vectors in full.
class SplitRows {
 public:
  SplitRows(std::int64_t rows, std::int64_t columns, Lanes lanes)
      : columns_(columns),
        width_(halvedWithPadding(columns)),
        stride_((width_ + 15) / 16 * 16),
        split_(lanes == Lanes::sixteen ? splitWide : splitPlain),
        values_(static_cast<std::size_t>(rows * 3 * stride_), 0.0f) {}

  // The rows of `plane` (rows × columns, dense).
  void split(const float* plane, std::int64_t rows) {
    for (std::int64_t r = 0; r < rows; ++r)
      split_(plane + r * columns_, columns_, width_, run(r, 0), run(r, 1), run(r, 2));
  }

  // Row `r`'s run for the tap `column` (0 left, 1 centre, 2 right).
  float* run(std::int64_t r, int column) { return values_.data() + (r * 3 + column) * stride_; }

  std::int64_t width() const { return width_; }

 private:
  using Split = void (*)(const float*, std::int64_t, std::int64_t, float*, float*, float*);

  std::int64_t columns_;
  std::int64_t width_;
  std::int64_t stride_;
  Split split_;
  std::vector<float> values_;
};

// One output row of `count` values from its nine tap runs, each sum through a relu when
// `relu` is set.
using RowKernel = void (*)(const float* const* taps, const float* weights, float bias, bool relu, float* out,
                           std::int64_t count);

float sumPlain(const float* const* taps, const float* weights, float bias, bool relu, std::int64_t j) {
  float sum = bias;
  for (int tap = 0; tap < kTaps; ++tap) sum = std::fma(weights[tap], taps[tap][j], sum);
  // NaN stays NaN, as in the vector forms' max(0, sum).
  return relu ? std::max(sum, 0.0f) : sum;
}

void rowPlain(const float* const* taps, const float* weights, float bias, bool relu, float* out,
              std::int64_t count) {
  for (std::int64_t j = 0; j < count; ++j) out[j] = sumPlain(taps, weights, bias, relu, j);
}

__attribute__((target("avx2,fma"))) void rowEight(const float* const* taps, const float* weights, float bias,
                                                  bool relu, float* out, std::int64_t count) {
  std::int64_t j = 0;
  for (; j + 8 <= count; j += 8) {
    __m256 sum = _mm256_set1_ps(bias);
    for (int tap = 0; tap < kTaps; ++tap)
      sum = _mm256_fmadd_ps(_mm256_set1_ps(weights[tap]), _mm256_loadu_ps(taps[tap] + j), sum);
    _mm256_storeu_ps(out + j, relu ? _mm256_max_ps(_mm256_setzero_ps(), sum) : sum);
  }
  for (; j < count; ++j) out[j] = sumPlain(taps, weights, bias, relu, j);
}

__attribute__((target("avx512f"))) void rowWide(const float* const* taps, const float* weights, float bias,
                                                bool relu, float* out, std::int64_t count) {
  for (std::int64_t j = 0; j < count; j += 16) {
    __m512 sum = _mm512_set1_ps(bias);
    for (int tap = 0; tap < kTaps; ++tap)
      sum = _mm512_fmadd_ps(_mm512_set1_ps(weights[tap]), _mm512_loadu_ps(taps[tap] + j), sum);
    _mm512_mask_storeu_ps(out + j, lanesFrom(j, count),
                          relu ? _mm512_maskz_max_ps(0xFFFF, _mm512_setzero_ps(), sum) : sum);
  }
}

RowKernel rowKernel(Lanes lanes) {
  switch (lanes) {
    case Lanes::sixteen:
      return rowWide;
    case Lanes::eight:
      return rowEight;
    case Lanes::one:
      break;
  }
  return rowPlain;
}

}  // namespace

void strideTwoPlaneConvolution(const float* input, std::int64_t inputPlanes, std::int64_t rows,
                               std::int64_t columns, const PlaneConvolution& convolution, float* output,
                               Lanes lanes) {
  const RowKernel kernel = rowKernel(lanes);
  const std::int64_t outRows = halvedWithoutPadding(rows);
  SplitRows split(rows, columns, lanes);
  const std::int64_t width = split.width();
  const float* taps[kTaps];
  for (std::int64_t plane = 0; plane < convolution.outputPlanes; ++plane) {
    // One input plane for all is split once.
    if (plane == 0 || inputPlanes > 1)
      split.split(input + (inputPlanes > 1 ? plane : 0) * rows * columns, rows);
    const float* weights = convolution.weights + plane * kTaps;
    const float bias = convolution.bias ? convolution.bias[plane] : 0.0f;
    for (std::int64_t i = 0; i < outRows; ++i) {
      for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) taps[row * 3 + column] = split.run(2 * i + row, column);
      }
      kernel(taps, weights, bias, convolution.relu, output + (plane * outRows + i) * width, width);
    }
  }
}

}  // namespace platform::detail
