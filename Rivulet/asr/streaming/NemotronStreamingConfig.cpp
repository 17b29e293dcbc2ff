/*
 * Builds the chunk geometry of a streaming model, either from a chunk length alone or from a
 * metadata file. Reading takes each key on its own, fills the gaps from values settled earlier or
 * from the built-in defaults, and validates the finished result. The order matters: milliseconds
 * come first, then chunk frames, then the first chunk and the total, each derived from those
 * before it.
 */
#include "Rivulet/asr/streaming/NemotronStreamingConfig.hpp"

#include <nlohmann/json.hpp>

#include "Rivulet/asr/streaming/detail/MetadataFields.hpp"
#include "platform/contract/ConverterContract.hpp"

namespace rivulet {
namespace {

namespace keys = platform::contract::streaming::nemotron::metadataKeys;

// A first chunk is one encoder frame (8 mel frames) shorter, less its extra first frame.
constexpr std::int64_t kFirstChunkShortfall = 7;
// The shortest chunk the streaming front end cuts: it reads 257 samples of the stream
// before a chunk from the chunk before, so a chunk spans two 160-sample hops at least.
constexpr std::int64_t kMinChunkMelFrames = 2;

using namespace detail::metadata_fields;

void validate(const std::filesystem::path& path, const NemotronStreamingConfig& config) {
  requireFrontEnd(path, config, kMinChunkMelFrames);
  // For 224-frame chunks the bounds are 3 and 225. As firstChunkSamples counts one frame less,
  // they stand for 320 samples, which is two hops, and for 35840, the samples of a full chunk.
  requireRange(path, keys::firstChunkMelFrames, config.firstChunkMelFrames, kMinChunkMelFrames + 1,
               config.chunkMelFrames + 1);
  requireChunkAndDecoder(path, config);
}

}  // namespace

NemotronStreamingConfig NemotronStreamingConfig::forChunkMs(std::int64_t chunkMs) {
  NemotronStreamingConfig config;
  config.chunkMs = chunkMs;
  // A mel frame lasts 10 ms, so 1120 ms give 112 frames, a first chunk of 105 and, with the 9
  // cached frames, a total of 121.
  config.chunkMelFrames = chunkMs / 10;
  config.firstChunkMelFrames = config.chunkMelFrames - kFirstChunkShortfall;
  config.totalMelFrames = config.chunkMelFrames + config.preEncodeCache;
  return config;
}

NemotronStreamingConfig NemotronStreamingConfig::fromFile(const std::filesystem::path& path,
                                                          std::optional<std::int64_t> requestedChunkMs) {
  const nlohmann::json json = readObject(path, "Invalid metadata.json format");

  NemotronStreamingConfig config;
  config.sampleRate = field(json, keys::sampleRate).value_or(16000);
  config.melFeatures = field(json, keys::melFeatures).value_or(128);
  const auto melFrames = field(json, keys::chunkMelFrames);
  const auto chunkMs = field(json, keys::chunkMs);
  // The file's own length wins, then one derived from its frame count, then the request, then
  // 2240. The frame count is range-checked before the multiplication, so the product cannot
  // overflow; a count outside the range is still stored below and left to validate.
  config.chunkMs = chunkMs ? *chunkMs
                   : melFrames && *melFrames > 0 && *melFrames <= kMaxFrames
                       ? *melFrames * 10
                       : requestedChunkMs.value_or(NemotronStreamingConfig{}.chunkMs);
  config.chunkMelFrames = melFrames.value_or(config.chunkMs / 10);
  config.firstChunkMelFrames =
      field(json, keys::firstChunkMelFrames)
          .value_or(config.chunkMelFrames > kMaxFrames ? 0 : config.chunkMelFrames - kFirstChunkShortfall);
  config.preEncodeCache = field(json, keys::preEncodeCache).value_or(9);
  const auto total = field(json, keys::totalMelFrames);
  // The sum is formed only from operands in range, so it cannot overflow. Otherwise the total
  // becomes 0 unless the file states one.
  const bool framesInRange = config.chunkMelFrames > 0 && config.chunkMelFrames <= kMaxFrames &&
                             config.preEncodeCache >= 0 && config.preEncodeCache <= kMaxFrames;
  config.totalMelFrames = total ? *total : framesInRange ? config.chunkMelFrames + config.preEncodeCache : 0;
  config.vocabSize = field(json, keys::vocabSize).value_or(1024);
  config.blankIdx = field(json, keys::blankIdx).value_or(1024);
  config.encoderDim = field(json, keys::encoderDim).value_or(1024);
  config.decoderHidden = field(json, keys::decoderHidden).value_or(640);
  config.decoderLayers = field(json, keys::decoderLayers).value_or(2);
  config.cacheChannelShape =
      integers(json, keys::cacheChannelShape).value_or(std::vector<std::int64_t>{1, 24, 70, 1024});
  config.cacheTimeShape =
      integers(json, keys::cacheTimeShape).value_or(std::vector<std::int64_t>{1, 24, 1024, 8});
  // Comes last because the checks need the derived values as well as those read from the file.
  validate(path, config);
  return config;
}

}  // namespace rivulet
