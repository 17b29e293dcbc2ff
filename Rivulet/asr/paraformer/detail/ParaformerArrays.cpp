/*
 * Moves values between platform arrays and plain float vectors: leadingValues and encoderRows read
 * model outputs, and slots lays rows out as a fixed-size input. The readers test sizes before they
 * copy, because the copying loops do not test bounds again.
 */
#include "Rivulet/asr/paraformer/detail/ParaformerArrays.hpp"

#include <algorithm>

#include "Rivulet/asr/ASRError.hpp"

namespace rivulet::detail {

std::vector<float> leadingValues(const platform::MultiArray& array, std::int64_t count,
                                 const std::string& what) {
  if (array.count() < count)
    throw ASRError::processingFailed(what + " holds " + std::to_string(array.count()) + " values, " +
                                     std::to_string(count) + " needed");
  std::vector<float> values(static_cast<std::size_t>(count));
  // A bulk copy is right only for float32 values lying side by side; other arrays are read value
  // by value and converted.
  if (array.dataType() == platform::MultiArrayDataType::float32 && array.isContiguous()) {
    std::copy_n(array.data<float>(), count, values.begin());
  } else {
    for (std::int64_t i = 0; i < count; ++i) values[i] = static_cast<float>(array.value(i));
  }
  return values;
}

std::vector<std::vector<float>> encoderRows(const platform::MultiArray& encoded, std::int64_t count,
                                            std::int64_t dim) {
  // Returning first keeps count - 1 below from going negative.
  if (count == 0) return {};
  // The last row needs only its dim values, not a full stride: 3 rows of 512 at a stride of 520
  // take 2 × 520 + 512 = 1552.
  const bool fits = encoded.rank() >= 2 && encoded.shape()[1] >= count && encoded.strides()[1] >= 1 &&
                    encoded.storageExtent() >= (count - 1) * encoded.strides()[1] + dim;
  if (!fits)
    throw ASRError::processingFailed("Paraformer encoder `enc_out` holds fewer than " +
                                     std::to_string(count) + " rows of " + std::to_string(dim));
  const bool single = encoded.dataType() == platform::MultiArrayDataType::float32;
  if (!single && encoded.dataType() != platform::MultiArrayDataType::float16)
    throw ASRError::processingFailed("Paraformer encoder `enc_out` holds neither float32 nor float16 values");
  // Rows are stepped by the array's own stride, which may exceed dim when rows are padded. Values
  // within a row are read as neighbours.
  const std::int64_t stride = encoded.strides()[1];
  std::vector<std::vector<float>> rows(static_cast<std::size_t>(count), std::vector<float>(dim));
  for (std::int64_t i = 0; i < count; ++i) {
    auto& row = rows[static_cast<std::size_t>(i)];
    if (single) {
      std::copy_n(encoded.data<float>() + i * stride, dim, row.begin());
    } else {
      const platform::Float16* half = encoded.data<platform::Float16>() + i * stride;
      for (std::int64_t d = 0; d < dim; ++d) row[d] = half[d].toFloat();
    }
  }
  return rows;
}

platform::MultiArray slots(const std::vector<std::vector<float>>& rows, std::int64_t slotCount,
                           std::int64_t dim) {
  platform::MultiArray array({1, slotCount, dim}, platform::MultiArrayDataType::float32);
  float* data = array.data<float>();
  // Rows beyond slotCount are left out. Slots beyond the rows, and the end of a slot whose row is
  // short, stay as the array was created.
  const auto used = std::min<std::int64_t>(slotCount, static_cast<std::int64_t>(rows.size()));
  for (std::int64_t i = 0; i < used; ++i) {
    const auto& row = rows[static_cast<std::size_t>(i)];
    std::copy_n(row.begin(), std::min<std::int64_t>(dim, static_cast<std::int64_t>(row.size())),
                data + i * dim);
  }
  return array;
}

}  // namespace rivulet::detail
