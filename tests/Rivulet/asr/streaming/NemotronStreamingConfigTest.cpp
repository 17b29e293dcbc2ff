/*
 * Reads streaming settings from small metadata files and checks what is filled in, what is refused
 * and how chunk sizes map to folder names, then compares the mel extractor with the audio front
 * end. A JSON text passes through `read`, which puts it into a fresh folder and parses it there,
 * so the cases share no state. The mel test needs neither a file nor a model.
 */
#include <gtest/gtest.h>

#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/asr/streaming/NemotronChunkSize.hpp"
#include "Rivulet/asr/streaming/NemotronMelExtractor.hpp"
#include "Rivulet/asr/streaming/NemotronStreamingConfig.hpp"
#include "Rivulet/asr/streaming/StreamingAsrError.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace rivulet {
namespace {

using testing_support::TemporaryDirectory;
using testing_support::writeFile;

NemotronStreamingConfig read(const std::string& json,
                             std::optional<std::int64_t> requestedMs = std::nullopt) {
  const TemporaryDirectory directory;
  writeFile(directory / "metadata.json", json);
  return NemotronStreamingConfig::fromFile(directory / "metadata.json", requestedMs);
}

TEST(NemotronStreamingConfigTest, MissingChunkKeysFollowTheRequestedLengthAndEachOther) {
  // With 10 ms mel frames, a missing frame count is the chunk length over 10, the total adds the
  // pre-encode cache (9 when absent) and the first chunk is 7 shorter: 560 gives 56, 56 + 9 = 65
  // and 56 - 7 = 49. A `chunk_mel_frames` in the file beats the requested length, so 224 frames
  // give 2240 ms although 560 was asked for.
  const struct {
    const char* json;
    std::optional<std::int64_t> requestedMs;
    std::int64_t chunkMs, chunkMelFrames, totalMelFrames, firstChunkMelFrames;
  } cases[] = {
      {"{}", 560, 560, 56, 65, 49},
      {"{}", 1120, 1120, 112, 121, 105},
      {"{}", std::nullopt, 2240, 224, 233, 217},
      {R"({"chunk_ms": "560"})", 1120, 1120, 112, 121, 105},  // a string counts as absent
      {R"({"chunk_mel_frames": 224})", 560, 2240, 224, 233, 217},
      {R"({"chunk_ms": 560, "pre_encode_cache": 4})", std::nullopt, 560, 56, 60, 49},
      {R"({"chunk_ms": 560, "chunk_mel_frames": 56.0, "total_mel_frames": 70})", std::nullopt, 560, 56, 70,
       49},
      {R"({"chunk_ms": 560, "first_chunk_mel_frames": 41})", std::nullopt, 560, 56, 65, 41},
  };
  for (const auto& row : cases) {
    const NemotronStreamingConfig config = read(row.json, row.requestedMs);
    EXPECT_EQ(config.chunkMs, row.chunkMs) << row.json;
    EXPECT_EQ(config.chunkMelFrames, row.chunkMelFrames) << row.json;
    EXPECT_EQ(config.totalMelFrames, row.totalMelFrames) << row.json;
    EXPECT_EQ(config.firstChunkMelFrames, row.firstChunkMelFrames) << row.json;
  }
  const NemotronStreamingConfig defaults = read("{}", 1120);
  EXPECT_EQ(defaults.vocabSize, 1024);
  EXPECT_EQ(defaults.cacheChannelShape, (std::vector<std::int64_t>{1, 24, 70, 1024}));
  EXPECT_EQ(defaults.cacheTimeShape, (std::vector<std::int64_t>{1, 24, 1024, 8}));
  // 112 frames of 160 samples each.
  EXPECT_EQ(defaults.chunkSamples(), 17920);
}

TEST(NemotronStreamingConfigTest, RefusesFilesItCannotRunWith) {
  EXPECT_THROW(read("[1, 2]"), ASRError);
  try {
    read("[1, 2]");
  } catch (const ASRError& error) {
    EXPECT_STREQ(error.what(), "ASR processing failed: Invalid metadata.json format");
  }
  // 9000000000000000000 still fits a signed 64-bit integer, but 160 samples for each frame would
  // not. A total of 9 with a cache of 9 leaves no new frames, one chunk frame would put the
  // derived first chunk at 1 - 7 = -6, and 58 first frames exceed the chunk's 56.
  for (const char* json :
       {"{", R"({"chunk_mel_frames": 0})", R"({"chunk_mel_frames": -5})",
        R"({"chunk_mel_frames": 9000000000000000000})", R"({"mel_features": 0})",
        R"({"cache_channel_shape": [1, 0, 70]})", R"({"cache_time_shape": [65536, 65536, 65536]})",
        R"({"total_mel_frames": 9, "pre_encode_cache": 9})", R"({"chunk_mel_frames": 1})",
        R"({"chunk_ms": 560, "first_chunk_mel_frames": 2})",
        R"({"chunk_ms": 560, "first_chunk_mel_frames": 58})"}) {
    EXPECT_THROW(read(json), StreamingAsrError) << json;
  }
  const TemporaryDirectory directory;
  EXPECT_THROW(NemotronStreamingConfig::fromFile(directory / "metadata.json"), StreamingAsrError);
}

TEST(NemotronStreamingConfigTest, ChunkSizesNameTheirRepositoriesAndFolders) {
  EXPECT_EQ(NemotronChunkSize::fromRawValue(1000), std::nullopt);
  EXPECT_EQ(NemotronChunkSize(NemotronChunkSize::ms560).subdirectory(), "nemotron_coreml_560ms");
  for (const auto value : NemotronChunkSize::allCases) {
    const NemotronChunkSize size(value);
    EXPECT_EQ(NemotronChunkSize::fromRawValue(size.rawValue()), size);
    EXPECT_EQ(size.repo().folderName(), "nemotron-streaming/" + std::to_string(size.rawValue()) + "ms");
  }
}

TEST(NemotronStreamingConfigTest, MelExtractorGivesMelMajorFramesOfTheChunk) {
  const NemotronMelExtractor extractor(128);
  std::vector<float> samples(17920);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = (i / 1600) % 2 ? 0.5f : 0.0f;
  const platform::MultiArray mel = extractor.melSpectrogram(samples);
  EXPECT_EQ(mel.shape(), (std::vector<std::int64_t>{1, 128, 113}));
  // Frame-major from the front end, transposed, must equal the array's band-major read.
  AudioMelSpectrogram::Settings settings;
  AudioMelSpectrogram frontEnd(settings);
  // Here band m of frame f lies at f * 128 + m, while the extractor's array is indexed by band and
  // then frame, so a missing transpose would show as differing values.
  const auto frameMajor = frontEnd.computeFlatTransposed(samples, 0);
  ASSERT_EQ(frameMajor.numFrames, 113);
  for (std::int64_t m = 0; m < 128; m += 17)
    for (std::int64_t f = 0; f < 113; f += 7)
      ASSERT_FLOAT_EQ(static_cast<float>(mel.value({0, m, f})), frameMajor.mel[f * 128 + m]);
  // No samples still give one frame, by the same samples / 160 + 1 that makes 17920 samples 113
  // frames.
  EXPECT_EQ(extractor.melSpectrogram({}).shape(), (std::vector<std::int64_t>{1, 128, 1}));
}

}  // namespace
}  // namespace rivulet
