// The speaker models the converter made from synthetic checkpoints of the published layouts
// (the fixture converts them into QUEDRA_CONVERTED_SPEAKER_HOME/Rivulet/Models), found there
// as cached and run through the families' own API on real read speech from Debian's
// pocketsphinx-testdata: the offline and the online diarizer produce speaker records, the
// CAM++ embedder an embedding of its size. With random weights the speakers are made up;
// what is checked is that every converted model loads and runs as the families expect.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "Rivulet/diarization/campplus/CampPlusEmbedder.hpp"
#include "Rivulet/diarization/offline/OfflineDiarizerModels.hpp"
#include "Rivulet/diarization/offline/diarizer/OfflineDiarizerManager.hpp"
#include "Rivulet/diarization/online/DiarizerManager.hpp"
#include "Rivulet/diarization/online/DiarizerModels.hpp"
#include "Rivulet/models/Repo.hpp"
#include "platform/contract/ConverterContract.hpp"
#include "tests/tools/ConvertedHomeTest.hpp"
#include "tests/tools/ReadSpeech.hpp"

namespace rivulet {
namespace {

namespace fs = std::filesystem;
namespace contract = platform::contract;

bool allFinite(const std::vector<float>& values) {
  return std::all_of(values.begin(), values.end(), [](float value) { return std::isfinite(value); });
}

// Every segment inside the recording, in time order within itself, with a finite embedding.
// The last window is padded with silence to its 10 s, which random weights may well call
// speech: no segment runs on into it.
void expectSoundRecords(const DiarizationResult& result, double seconds) {
  ASSERT_FALSE(result.segments.empty());
  for (const auto& segment : result.segments) {
    EXPECT_FALSE(segment.speakerId().empty());
    EXPECT_GE(segment.startTimeSeconds(), 0.0f);
    EXPECT_LT(segment.startTimeSeconds(), segment.endTimeSeconds());
    EXPECT_LE(segment.endTimeSeconds(), static_cast<float>(seconds));
    EXPECT_FALSE(segment.embedding().empty());
    EXPECT_TRUE(allFinite(segment.embedding()));
  }
}

class ConvertedSpeakerModels : public testing::ConvertedHomeTest {
 protected:
  ConvertedSpeakerModels() : ConvertedHomeTest("QUEDRA_CONVERTED_SPEAKER_HOME") {}

  const std::vector<float> speech = testing::readSpeech();
  const double seconds = static_cast<double>(speech.size()) / 16000.0;
};

TEST_F(ConvertedSpeakerModels, TheConverterWritesTheFoldersTheFamiliesLoad) {
  EXPECT_EQ(Repo(Repo::diarizer).folderName(), contract::diarizer::folder);
  EXPECT_EQ(Repo(Repo::campPlus).folderName(), contract::campplus::folder);
}

TEST_F(ConvertedSpeakerModels, TheOfflineDiarizerDiarizesReadSpeech) {
  OfflineDiarizerManager manager;
  manager.prepareModels(models());
  const DiarizationResult result = manager.process(speech);
  expectSoundRecords(result, seconds);

  const OfflineDiarizerModels loaded = OfflineDiarizerModels::load(models());
  ASSERT_EQ(loaded.pldaPsi.size(), 128u);
  EXPECT_TRUE(std::is_sorted(loaded.pldaPsi.rbegin(), loaded.pldaPsi.rend())) << "psi descends";
  EXPECT_GT(loaded.pldaPsi.back(), 0.0);
}

TEST_F(ConvertedSpeakerModels, TheOnlineDiarizerDiarizesReadSpeech) {
  platform::ModelConfiguration cpu;
  cpu.computeUnits = platform::ComputeUnits::cpuOnly;
  const DiarizerModels loaded = DiarizerModels::download(models() / contract::diarizer::folder, cpu);
  DiarizerManager manager;
  manager.initialize(loaded);
  const DiarizationResult result = manager.performCompleteDiarization(speech);
  expectSoundRecords(result, seconds);

  const std::vector<float> embedding = manager.extractSpeakerEmbedding(speech);
  EXPECT_EQ(embedding.size(), 256u);
  EXPECT_TRUE(allFinite(embedding));
}

TEST_F(ConvertedSpeakerModels, TheCampPlusEmbedderEmbedsReadSpeech) {
  const CampPlusModels loaded = CampPlusModels::load(CampPlusModels::download());
  CampPlusEmbedder embedder(loaded);
  const std::vector<fs::path> files = testing::readSpeechFiles();
  ASSERT_GE(files.size(), 2u);
  const std::vector<float> first = embedder.embed(files[0]);
  const std::vector<float> second = embedder.embed(files[1]);
  for (const auto* embedding : {&first, &second}) {
    ASSERT_EQ(embedding->size(), static_cast<std::size_t>(CampPlusEmbedder::embeddingDim));
    EXPECT_TRUE(allFinite(*embedding));
    EXPECT_NEAR(CampPlusEmbedder::cosine(*embedding, *embedding), 1.0f, 1e-4f);
  }
  EXPECT_LT(CampPlusEmbedder::cosine(first, second), 0.9999f) << "two recordings, two embeddings";
}

}  // namespace
}  // namespace rivulet
