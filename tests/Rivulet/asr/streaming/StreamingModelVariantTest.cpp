/*
 * Tests the streaming model variants and the engines built from them. The raw strings, display
 * names and families are checked first, then the optional parameters that go with a family, then
 * createManager, whose result is cast to the concrete engine type so that its settings can be
 * read. No model files are loaded here, so the decoding calls that are tried must throw ASRError.
 * The last test checks the sample and frame counts of the end-of-utterance chunk sizes. The tests
 * share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/asr/streaming/StreamingAsrError.hpp"
#include "Rivulet/asr/streaming/StreamingEouAsrManager.hpp"
#include "Rivulet/asr/streaming/StreamingModelVariant.hpp"
#include "Rivulet/asr/streaming/StreamingNemotronAsrManager.hpp"
#include "Rivulet/asr/unified/StreamingUnifiedAsrManager.hpp"
#include "Rivulet/asr/unified/UnifiedAsrManager.hpp"

namespace rivulet {
namespace {

using Variant = StreamingModelVariant;

TEST(StreamingModelVariantTest, RawValuesNamesAndFamiliesRoundTrip) {
  const struct {
    Variant::Case value;
    const char* raw;
    const char* name;
    Variant::EngineFamily family;
  } cases[] = {
      {Variant::parakeetEou160ms, "parakeet-eou-160ms", "Parakeet EOU 120M (160ms)",
       Variant::EngineFamily::parakeetEou},
      {Variant::nemotron560ms, "nemotron-560ms", "Nemotron 0.6B (560ms)", Variant::EngineFamily::nemotron},
      {Variant::parakeetUnifiedOffline15s, "parakeet-unified-offline-15s",
       "Parakeet Unified 0.6B (offline 15s batch)", Variant::EngineFamily::parakeetUnified},
  };
  for (const auto& row : cases) {
    const Variant variant(row.value);
    EXPECT_EQ(variant.rawValue(), row.raw);
    EXPECT_EQ(variant.displayName(), row.name);
    EXPECT_EQ(variant.engineFamily(), row.family);
  }
  // Adding or removing a variant changes this count, and the two checks after it pin the ends of
  // the list. The loops over allCases cover just what the list holds, so a variant left out of it
  // would go untested.
  EXPECT_EQ(Variant::allCases.size(), 11u);
  EXPECT_EQ(Variant::allCases.front(), Variant::parakeetEou160ms);
  EXPECT_EQ(Variant::allCases.back(), Variant::parakeetUnifiedOffline15s);
  for (const auto value : Variant::allCases)
    EXPECT_EQ(Variant::fromRawValue(Variant(value).rawValue()), Variant(value));
  // The first string lacks a chunk length, the second the closing "ms", and the third is a display
  // name. Matching is exact, and a miss gives nullopt instead of a default variant.
  for (const char* unknown : {"parakeet-eou", "nemotron-2240", "Parakeet EOU 120M (160ms)"})
    EXPECT_EQ(Variant::fromRawValue(unknown), std::nullopt);
  EXPECT_EQ(Variant::engineFamilyFromRawValue("parakeet-unified"), Variant::EngineFamily::parakeetUnified);
  EXPECT_EQ(Variant::engineFamilyFromRawValue("unified"), std::nullopt);
  EXPECT_EQ(Variant(Variant::parakeetEou320ms).repo().folderName(), "parakeet-eou-streaming/320ms");
}

TEST(StreamingModelVariantTest, FamilyParametersArePresentOnlyForTheirFamily) {
  for (const auto value : Variant::allCases) {
    const Variant variant(value);
    const auto family = variant.engineFamily();
    EXPECT_EQ(variant.eouChunkSize().has_value(), family == Variant::EngineFamily::parakeetEou);
    EXPECT_EQ(variant.nemotronChunkSize().has_value(), family == Variant::EngineFamily::nemotron);
    // The offline variant is in the Unified family but has no streaming window, so the family
    // alone does not tell whether a config is present. Code that dereferences unifiedConfig() has
    // to rule that variant out first, as the factory test does.
    EXPECT_EQ(variant.unifiedConfig().has_value(), family == Variant::EngineFamily::parakeetUnified &&
                                                       value != Variant::parakeetUnifiedOffline15s);
  }
  // The 7 chunk frames and 1 right frame make 8, which at 80 ms a frame gives the 640 ms in the
  // variant's name. The 70 left frames are past context and add nothing to that figure.
  const UnifiedConfig config = *Variant(Variant::parakeetUnified640ms).unifiedConfig();
  EXPECT_EQ(config.chunkFrames, 7);
  EXPECT_EQ(config.rightFrames, 1);
  EXPECT_EQ(config.leftFrames, 70);
  EXPECT_EQ(config.blankIdx, 1024);
}

TEST(StreamingModelVariantTest, FactoryBuildsUnloadedEnginesWithTheGivenConfiguration) {
  // Without a configuration the engine must fall back to a default-constructed ModelConfiguration,
  // which the compute units check below compares against.
  const auto eou = Variant(Variant::parakeetEou320ms).createManager(std::nullopt);
  const auto* engine = dynamic_cast<const StreamingEouAsrManager*>(eou.get());
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(engine->displayName(), "Parakeet EOU 120M (320ms)");
  EXPECT_EQ(engine->chunkSize(), StreamingChunkSize::ms320);
  EXPECT_EQ(engine->eouDebounceMs(), 1280);
  EXPECT_FALSE(engine->debugFeatures());
  EXPECT_EQ(engine->configuration().computeUnits, platform::ModelConfiguration{}.computeUnits);

  platform::ModelConfiguration given;
  given.computeUnits = platform::ComputeUnits::cpuOnly;
  const auto nemotron = Variant(Variant::nemotron1120ms).createManager(given);
  const auto* streaming = dynamic_cast<const StreamingNemotronAsrManager*>(nemotron.get());
  ASSERT_NE(streaming, nullptr);
  EXPECT_EQ(streaming->requestedChunkSize(), NemotronChunkSize::ms1120);
  EXPECT_EQ(streaming->mlConfiguration().computeUnits, platform::ComputeUnits::cpuOnly);
  EXPECT_THROW(nemotron->processBufferedAudio(), ASRError);

  // Every Parakeet Unified variant builds its engine: streaming with the variant's window,
  // offline with 15 s batches; both unloaded.
  const struct {
    Variant::Case value;
    const char* displayName;
  } unified[] = {
      {Variant::parakeetUnified2080ms, "Parakeet Unified 0.6B (2080ms)"},
      {Variant::parakeetUnified1120ms, "Parakeet Unified 0.6B (1120ms)"},
      {Variant::parakeetUnified320ms, "Parakeet Unified 0.6B (320ms)"},
      {Variant::parakeetUnified640ms, "Parakeet Unified 0.6B (640ms)"},
      {Variant::parakeetUnifiedOffline15s, "Parakeet Unified 0.6B (offline 15s batch)"},
  };
  for (const auto& row : unified) {
    const auto engine = Variant(row.value).createManager(given);
    ASSERT_NE(engine, nullptr) << row.displayName;
    EXPECT_EQ(engine->displayName(), row.displayName);
    // The offline engine comes back through the same factory but is another class without a window
    // to compare. It is tried with finish(), the live engines with processBufferedAudio(), and
    // both must throw while unloaded.
    if (row.value == Variant::parakeetUnifiedOffline15s) {
      const auto* offline = dynamic_cast<const UnifiedAsrManager*>(engine.get());
      ASSERT_NE(offline, nullptr);
      EXPECT_EQ(offline->encoderPrecision(), UnifiedEncoderPrecision::int8);
      EXPECT_THROW(engine->finish(), ASRError);
    } else {
      const auto* live = dynamic_cast<const StreamingUnifiedAsrManager*>(engine.get());
      ASSERT_NE(live, nullptr);
      EXPECT_EQ(live->config(), *Variant(row.value).unifiedConfig());
      EXPECT_EQ(live->encoderPrecision(), UnifiedEncoderPrecision::int8);
      EXPECT_EQ(live->mlConfiguration().computeUnits, platform::ComputeUnits::cpuOnly);
      EXPECT_THROW(engine->processBufferedAudio(), ASRError);
    }
  }
}

// The columns hang together at 16 samples per millisecond: 160 ms is 2560 samples and, at 80 ms a
// frame, 2 valid output frames. The first chunk is 1280 samples shorter in each row, for example
// 5120 - 1280 = 3840, and the shift equals the chunk, so successive chunks do not overlap.
TEST(StreamingModelVariantTest, EndOfUtteranceChunkSizes) {
  const struct {
    StreamingChunkSize size;
    std::int64_t chunk, first, shift, valid, preCache, duration, frameMs;
  } cases[] = {
      {StreamingChunkSize::ms160, 2560, 1280, 2560, 2, 9, 160, 80},
      {StreamingChunkSize::ms320, 5120, 3840, 5120, 4, 9, 320, 80},
      {StreamingChunkSize::ms1280, 20480, 19200, 20480, 16, 9, 1280, 80},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(row.size.chunkSamples(), row.chunk);
    EXPECT_EQ(row.size.firstChunkSamples(), row.first);
    EXPECT_EQ(row.size.shiftSamples(), row.shift);
    EXPECT_EQ(row.size.validOutputLen(), row.valid);
    EXPECT_EQ(row.size.preCacheSize(), row.preCache);
    EXPECT_EQ(row.size.durationMs(), row.duration);
    EXPECT_EQ(row.size.frameDurationMs(), row.frameMs);
  }
}

}  // namespace
}  // namespace rivulet
