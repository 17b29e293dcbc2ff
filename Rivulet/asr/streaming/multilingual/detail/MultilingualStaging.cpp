/*
 * Copies mel frames, encoder frames and decoder steps into newly made or caller-supplied dense
 * float32 arrays. Reads go through the source's strides, while writes use plain row-major indexes.
 * The extract functions for encoder and projected frames allocate an array and hand it to the
 * matching fill function, so range checks live in the fill functions alone. Nothing is kept
 * between calls; extractMelCache cuts the columns that a later prependMelCache puts in front of
 * the next chunk.
 */
#include "Rivulet/asr/streaming/multilingual/detail/MultilingualStaging.hpp"

#include <algorithm>
#include <stdexcept>

namespace rivulet::detail {
namespace {

// Called before shape()[1] and shape()[2] are read, so an array of another rank ends in an
// exception instead of a bad index.
void requireRank3(const platform::MultiArray& array, const char* what) {
  if (array.rank() != 3) throw std::invalid_argument(std::string(what) + " needs three dimensions");
}

// Element (0, i, j) of `source` as float, through its strides.
float at(const platform::MultiArray& source, std::int64_t i, std::int64_t j) {
  // The first index is 0, so strides[0] plays no part.
  const auto& strides = source.strides();
  if (source.dataType() == platform::MultiArrayDataType::float32)
    return source.data<float>()[i * strides[1] + j * strides[2]];
  return static_cast<float>(source.value({0, i, j}));
}

// The zero fill matters: callers copy only the rows and columns the source has, and the rest must
// read as silence or padding.
platform::MultiArray floats(std::vector<std::int64_t> shape) {
  platform::MultiArray array(std::move(shape), platform::MultiArrayDataType::float32);
  array.fill(0);
  return array;
}

}  // namespace

// With totalMelFrames 10 and preEncodeCache 3, the chunk fills columns 3 to 9. A chunk of 5 frames
// fills 3 to 7 and leaves 8 and 9 zero; without a cache, columns 0 to 2 stay zero.
platform::MultiArray prependMelCache(const std::optional<platform::MultiArray>& melCache,
                                     const platform::MultiArray& chunkMel, std::int64_t totalMelFrames,
                                     std::int64_t melFeatures, std::int64_t preEncodeCache) {
  requireRank3(chunkMel, "a mel spectrogram");
  platform::MultiArray out = floats({1, melFeatures, totalMelFrames});
  float* values = out.data<float>();
  const std::int64_t bins = std::min(melFeatures, chunkMel.shape()[1]);
  if (melCache) {
    requireRank3(*melCache, "a mel cache");
    // Limited by the output width and not by preEncodeCache. The chunk is copied afterwards, so it
    // overwrites cache columns that reach into its part.
    const std::int64_t cached = std::min(melCache->shape()[2], totalMelFrames);
    const std::int64_t cacheBins = std::min(melFeatures, melCache->shape()[1]);
    for (std::int64_t i = 0; i < cacheBins; ++i)
      for (std::int64_t j = 0; j < cached; ++j) values[i * totalMelFrames + j] = at(*melCache, i, j);
  }
  // The lower bound of 0 covers an output narrower than the cache, where no chunk column fits.
  const std::int64_t frames =
      std::max<std::int64_t>(0, std::min(totalMelFrames - preEncodeCache, chunkMel.shape()[2]));
  for (std::int64_t i = 0; i < bins; ++i)
    for (std::int64_t j = 0; j < frames; ++j)
      values[i * totalMelFrames + preEncodeCache + j] = at(chunkMel, i, j);
  return out;
}

platform::MultiArray extractMelCache(const platform::MultiArray& chunkMel, std::int64_t melFeatures,
                                     std::int64_t preEncodeCache) {
  requireRank3(chunkMel, "a mel spectrogram");
  const std::int64_t total = chunkMel.shape()[2];
  // A chunk shorter than the cache gives a narrower array, not a padded one. With 20 frames and a
  // cache of 9, columns 11 to 19 are taken.
  const std::int64_t count = std::max<std::int64_t>(0, std::min(total, preEncodeCache));
  platform::MultiArray out = floats({1, melFeatures, count});
  float* values = out.data<float>();
  const std::int64_t bins = std::min(melFeatures, chunkMel.shape()[1]);
  for (std::int64_t i = 0; i < bins; ++i)
    for (std::int64_t j = 0; j < count; ++j) values[i * count + j] = at(chunkMel, i, total - count + j);
  return out;
}

// Lets a caller reuse one array for each step. Elements past the encoder depth keep their earlier
// values.
void fillEncoderStep(platform::MultiArray& destination, const platform::MultiArray& encoded, std::int64_t t) {
  requireRank3(encoded, "an encoder output");
  const std::int64_t depth = encoded.shape()[1];
  // Checked before the first write, so a throw leaves the destination untouched.
  if (destination.count() < depth || t < 0 || t >= encoded.shape()[2])
    throw std::invalid_argument("encoder frame out of range");
  float* out = destination.data<float>();
  for (std::int64_t i = 0; i < depth; ++i) out[i] = at(encoded, i, t);
}

platform::MultiArray extractEncoderStep(const platform::MultiArray& encoded, std::int64_t t) {
  requireRank3(encoded, "an encoder output");
  platform::MultiArray out = floats({1, encoded.shape()[1], 1});
  fillEncoderStep(out, encoded, t);
  return out;
}

// The axes are swapped compared with fillEncoderStep: time is dimension 1 here and width is
// dimension 2.
void fillEncoderProjStep(platform::MultiArray& destination, const platform::MultiArray& proj,
                         std::int64_t t) {
  requireRank3(proj, "a projected encoder output");
  const std::int64_t width = proj.shape()[2];
  if (destination.count() < width || t < 0 || t >= proj.shape()[1])
    throw std::invalid_argument("projected frame out of range");
  float* out = destination.data<float>();
  const auto& strides = proj.strides();
  // The type is tested once, outside the loop, so the float32 case copies without a per-element
  // check.
  if (proj.dataType() == platform::MultiArrayDataType::float32) {
    const float* in = proj.data<float>();
    for (std::int64_t i = 0; i < width; ++i) out[i] = in[t * strides[1] + i * strides[2]];
  } else {
    for (std::int64_t i = 0; i < width; ++i) out[i] = static_cast<float>(proj.value({0, t, i}));
  }
}

platform::MultiArray extractEncoderProjStep(const platform::MultiArray& proj, std::int64_t t) {
  requireRank3(proj, "a projected encoder output");
  platform::MultiArray out = floats({1, 1, proj.shape()[2]});
  fillEncoderProjStep(out, proj, t);
  return out;
}

// Takes step 0 only; later steps in the decoder output are ignored.
platform::MultiArray sliceDecoderOutput(const platform::MultiArray& decoderOut) {
  requireRank3(decoderOut, "a decoder output");
  const std::int64_t height = decoderOut.shape()[1];
  platform::MultiArray out = floats({1, height, 1});
  float* values = out.data<float>();
  for (std::int64_t i = 0; i < height; ++i) values[i] = at(decoderOut, i, 0);
  return out;
}

}  // namespace rivulet::detail
