// A streaming model set's metadata.json: the file read as one object, its integer fields read
// as whole numbers only (an integral float counts, anything else is absent), and checked
// against bounds that keep every product of the set's geometry far from overflow.
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/contract/ConverterContract.hpp"

namespace rivulet::detail::metadata_fields {

inline constexpr std::int64_t kMaxFrames = 1 << 20;
inline constexpr std::int64_t kMaxDimension = 1 << 16;
inline constexpr std::int64_t kMaxShapeElements = std::int64_t{1} << 32;

std::optional<std::int64_t> integer(const nlohmann::json& value);
// Absent when the key is missing or its value is no whole number.
std::optional<std::int64_t> field(const nlohmann::json& object, std::string_view key);
// Absent unless the key holds an array of whole numbers.
std::optional<std::vector<std::int64_t>> integers(const nlohmann::json& object, std::string_view key);

// Throw StreamingAsrError::invalidMetadata naming the file and the key.
void requireRange(const std::filesystem::path& path, std::string_view key, std::int64_t value,
                  std::int64_t low, std::int64_t high);
// Not empty, every dimension 1 to kMaxDimension, at most kMaxShapeElements elements.
void requireShape(const std::filesystem::path& path, std::string_view key,
                  const std::vector<std::int64_t>& shape);

// The file's top-level object. Throws StreamingAsrError(unreadableFile) for a missing or
// unreadable file, StreamingAsrError(invalidMetadata) when it is not JSON and
// ASRError(processingFailed, `notAnObject`) when it is no object.
nlohmann::json readObject(const std::filesystem::path& path, const std::string& notAnObject);

// The checks both streaming geometries share, in the order they are made: the front end's
// (the sample rate, the mel features and a chunk's mel frames, at least `minChunkMelFrames`)...
template <typename Geometry>
void requireFrontEnd(const std::filesystem::path& path, const Geometry& geometry,
                     std::int64_t minChunkMelFrames) {
  namespace keys = platform::contract::streaming::nemotron::metadataKeys;
  requireRange(path, keys::sampleRate, geometry.sampleRate, 1, 1'000'000);
  requireRange(path, keys::melFeatures, geometry.melFeatures, 1, 1024);
  requireRange(path, keys::chunkMelFrames, geometry.chunkMelFrames, minChunkMelFrames, kMaxFrames);
}

// ...then the chunk's length and cache, the decoder's sizes and the cache shapes.
template <typename Geometry>
void requireChunkAndDecoder(const std::filesystem::path& path, const Geometry& geometry) {
  namespace keys = platform::contract::streaming::nemotron::metadataKeys;
  requireRange(path, keys::chunkMs, geometry.chunkMs, 1, kMaxFrames * 10);
  requireRange(path, keys::preEncodeCache, geometry.preEncodeCache, 0, kMaxFrames);
  requireRange(path, keys::totalMelFrames, geometry.totalMelFrames, geometry.preEncodeCache + 1,
               2 * kMaxFrames);
  requireRange(path, keys::vocabSize, geometry.vocabSize, 1, INT32_MAX);
  requireRange(path, keys::blankIdx, geometry.blankIdx, 0, INT32_MAX);
  requireRange(path, keys::encoderDim, geometry.encoderDim, 1, kMaxDimension);
  requireRange(path, keys::decoderHidden, geometry.decoderHidden, 1, kMaxDimension);
  requireRange(path, keys::decoderLayers, geometry.decoderLayers, 1, 64);
  requireShape(path, keys::cacheChannelShape, geometry.cacheChannelShape);
  requireShape(path, keys::cacheTimeShape, geometry.cacheTimeShape);
}

}  // namespace rivulet::detail::metadata_fields
