// A Canary set written by the converter from a synthetic checkpoint (the fixture converts it
// into QUEDRA_CONVERTED_CANARY_HOME/Rivulet/Models in both precisions it makes): the
// recognizer finds it in the user's models folder with no network, loads it and transcribes
// read speech. With made-up weights the text is made up; the stages run with the shapes and
// names the recognizer uses and the text holds pieces of the vocabulary only.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Rivulet/asr/canary/CanaryManager.hpp"
#include "Rivulet/asr/canary/CanaryModels.hpp"
#include "Rivulet/audio/AudioConverter.hpp"
#include "tests/tools/ConvertedHomeTest.hpp"

namespace rivulet {
namespace {

const std::filesystem::path kRecording =
    "/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-0880.wav";

class ConvertedCanary : public testing::ConvertedHomeTest {
 protected:
  ConvertedCanary() : ConvertedHomeTest("QUEDRA_CONVERTED_CANARY_HOME") {}
};

TEST_F(ConvertedCanary, BothPrecisionsLoadFromTheModelsFolderAndTranscribeReadSpeech) {
  for (const CanaryPrecision precision : {CanaryPrecision::fp16, CanaryPrecision::int8}) {
    SCOPED_TRACE(std::string(rawValue(precision)));
    EXPECT_TRUE(CanaryModels::modelsExist(CanaryModels::modelFolder(), precision));
    const auto manager = CanaryManager::load(precision, {});
    const std::string text = manager->transcribe(kRecording);
    EXPECT_EQ(text.find("<|"), std::string::npos) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
  }
}

TEST_F(ConvertedCanary, ALongRecordingIsDecodedInOverlappingWindows) {
  const auto manager = CanaryManager::load(CanaryPrecision::fp16, {});
  const std::vector<float> speech = AudioConverter().resampleAudioFile(kRecording);
  std::vector<float> longer;
  while (longer.size() <= 240000) longer.insert(longer.end(), speech.begin(), speech.end());
  // Two windows; the text joins their token streams.
  EXPECT_NO_THROW(manager->transcribe(longer));
}

}  // namespace
}  // namespace rivulet
