/*
 * Checks what a window decoder reports about the manager it wraps. Each case builds a manager with
 * or without models, wraps it and compares the facts, which depend on the model version, and the
 * long-audio settings, which come from the configuration. Without models the facts equal those of
 * v2.
 */
#include <gtest/gtest.h>

#include "Rivulet/asr/parakeet/AsrManagerWindowDecoder.hpp"
#include "tests/Rivulet/support/LongAudioFixture.hpp"

namespace rivulet {
namespace {

TEST(AsrManagerWindowDecoderTest, FactsAndSettingsFollowTheInstalledVersionAndConfiguration) {
  struct Case {
    std::optional<AsrModelVersion> version;  // none: no models installed
    bool melContext, pauseAligned, stopsAtSpeechEnd;
  };
  const Case cases[] = {{std::nullopt, true, false, false},
                        {AsrModelVersion::v2, true, false, false},
                        {AsrModelVersion::v3, false, true, true},
                        {AsrModelVersion::tdtJa, true, false, true},
                        {AsrModelVersion::tdtCtc110m, true, false, false}};
  ASRConfig config;
  config.dualDecodeArbitration = true;
  config.seamGapRepair = false;
  config.seamGapRepairMinGapSeconds = 2.5;
  config.parallelChunkConcurrency = 1;
  for (const Case& c : cases) {
    std::unique_ptr<AsrManager> manager = std::make_unique<AsrManager>(config);
    if (c.version) {
      // Every case uses the same v3 models and changes only the version field, so differences in
      // the facts can come from that field alone.
      AsrModels set = testing::longAudioModels(AsrModelVersion::v3);
      set.version = *c.version;
      manager = std::make_unique<AsrManager>(config, set);
    }
    const AsrManagerWindowDecoder decoder(*manager);
    const WindowDecoderFacts facts = decoder.facts();
    const std::string name = c.version ? std::string(asr_model_version::caseName(*c.version)) : "none";
    EXPECT_EQ(facts.melChunkContext, c.melContext) << name;
    EXPECT_EQ(facts.pauseAlignedChunks, c.pauseAligned) << name;
    EXPECT_EQ(facts.stopsAtSpeechEnd, c.stopsAtSpeechEnd) << name;
    EXPECT_EQ(facts.sampleRate, 16000) << name;
    // A worker clone needs installed models; without them the result is null, which callers have
    // to handle.
    EXPECT_EQ(decoder.makeWorkerClone() != nullptr, c.version.has_value()) << name;

    const LongAudioSettings settings = decoder.longAudioSettings();
    // The settings must match the configuration for every version, and also when no models are
    // installed.
    EXPECT_EQ(settings.chunkConcurrency, 1) << name;
    EXPECT_TRUE(settings.dualDecodeArbitration) << name;
    EXPECT_FALSE(settings.seamGapRepair) << name;
    EXPECT_DOUBLE_EQ(settings.seamGapRepairMinGapSeconds, 2.5) << name;
  }
}

}  // namespace
}  // namespace rivulet
