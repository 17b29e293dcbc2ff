/*
 * Checks what the embedding extractor feeds its model and when it leaves the model out altogether.
 * A recording fake keeps copies of the last waveform and mask it received and numbers its runs, so
 * a test can look at the exact input buffers after each call. The window is 160000 samples;
 * shorter audio is repeated to fill it, longer audio continues into further rows, and the mask is
 * stretched to match. The recorded buffers show only the latest run.
 */
#include <gtest/gtest.h>

#include "Rivulet/diarization/DiarizerError.hpp"
#include "Rivulet/diarization/online/EmbeddingExtractor.hpp"
#include "tests/support/ml/FakeModel.hpp"

namespace rivulet {
namespace {

using platform::MultiArray;
using platform::MultiArrayDataType;

// Records what the model was fed; answers with row 0 = (run number, 1, 0, ...).
struct RecordingModel {
  std::vector<float> waveform;  // all three rows
  std::vector<float> mask;      // all three rows
  // Also the first element of each answer, so an embedding tells which run produced it.
  int runs = 0;
  std::shared_ptr<testing_support::FakeModel> model;

  // The mask width is set by the test, so short masks can be written out by hand. A row count of
  // -1 declares that the model accepts any number of rows.
  explicit RecordingModel(std::int64_t frames, std::int64_t rows = 3) {
    platform::ModelDescription description{
        .inputs = {{"waveform", MultiArrayDataType::float32, {rows, 160000}},
                   {"mask", MultiArrayDataType::float32, {rows, frames}}},
        .outputs = {{"embedding", MultiArrayDataType::float32, {3, 256}}}};
    // The callback captures this, so the recorder has to stay in place, neither copied nor moved,
    // for as long as the model is used.
    model = std::make_shared<testing_support::FakeModel>(
        description, [this](const platform::FeatureProvider& input, testing_support::FakeModelState*) {
          const MultiArray w = *input.featureValue("waveform");
          const MultiArray m = *input.featureValue("mask");
          // Copied out, so the tests can read the values after the input arrays are gone.
          waveform.assign(w.data<float>(), w.data<float>() + w.count());
          mask.assign(m.data<float>(), m.data<float>() + m.count());
          MultiArray embedding({3, 256}, MultiArrayDataType::float32);
          embedding.fill(0);
          // Incremented before use: the first run answers 1, which cannot be confused with the
          // zeros of a skipped mask.
          embedding.data<float>()[0] = static_cast<float>(++runs);
          embedding.data<float>()[1] = 1;
          return platform::FeatureDictionary{{"embedding", embedding}};
        });
  }
};

TEST(EmbeddingExtractorTest, QuietMasksSkipTheModel) {
  RecordingModel recorder(20);
  EmbeddingExtractor extractor(recorder.model);
  const std::vector<float> audio(160000, 0.5f);
  // No masks means no embeddings, and the model is not run.
  EXPECT_TRUE(extractor.getEmbeddings(audio, {}, 10).empty());
  const auto embeddings =
      extractor.getEmbeddings(audio, {std::vector<float>(20, 1.0f), std::vector<float>(20, 0.0f)}, 10);
  ASSERT_EQ(embeddings.size(), 2u);
  // The first mask sums to 20 and passes the limit of 10; the second sums to 0 and is skipped. It
  // still gets a vector of 256 zeros, so results stay aligned with the masks.
  EXPECT_EQ(recorder.runs, 1);
  EXPECT_EQ(embeddings[0][0], 1.0f);
  EXPECT_EQ(embeddings[0].size(), 256u);
  EXPECT_EQ(embeddings[1], std::vector<float>(256, 0.0f));
  // All masks must have the same length. The limit of 0 rules out low activity as the cause.
  EXPECT_THROW(
      extractor.getEmbeddings(audio, {std::vector<float>(20, 1.0f), std::vector<float>(19, 1.0f)}, 0),
      DiarizerError);
}

TEST(EmbeddingExtractorTest, ShortAudioAndItsMaskAreRepeatedToFill) {
  RecordingModel recorder(10);
  EmbeddingExtractor extractor(recorder.model);
  // Half a window: the audio twice, and the mask's first 5 frames twice.
  std::vector<float> audio(80000);
  // The pattern repeats every 977 samples, which does not divide 80000, so a copy that failed to
  // restart at sample 0 would show different values.
  for (std::size_t i = 0; i < audio.size(); ++i) audio[i] = static_cast<float>(i % 977) / 977.0f;
  const std::vector<float> mask = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  extractor.getEmbeddings(audio, {mask}, 1);
  // The first and last samples are enough to find a shift by one at either end of the two copies.
  for (std::size_t i : {0ul, 79999ul}) {
    EXPECT_EQ(recorder.waveform[i], audio[i]);
    EXPECT_EQ(recorder.waveform[80000 + i], audio[i]);
  }
  EXPECT_EQ(recorder.waveform[160000], 0.0f);  // rows 1 and 2 stay empty
  EXPECT_EQ(std::vector<float>(recorder.mask.begin(), recorder.mask.begin() + 10),
            (std::vector<float>{1, 2, 3, 4, 5, 1, 2, 3, 4, 5}));
  EXPECT_EQ(std::vector<float>(recorder.mask.begin() + 10, recorder.mask.end()),
            std::vector<float>(20, 0.0f));

  // Longer audio spills into rows 1 and 2; a third of a window rounds to 3 of 10 frames.
  std::vector<float> longer(170000, 0.25f);
  // A marked sample just past the window: it must land at the very start of row 1.
  longer[160000] = 0.75f;
  extractor.getEmbeddings(longer, {mask}, 1);
  EXPECT_EQ(recorder.waveform[160000], 0.75f);
  // 53000 / 160000 of 10 frames is 3.3, rounded to 3. The pattern 1, 2, 3 then repeats and is cut
  // off after the tenth frame.
  extractor.getEmbeddings(std::vector<float>(53000, 0.1f), {mask}, 1);
  EXPECT_EQ(std::vector<float>(recorder.mask.begin(), recorder.mask.begin() + 10),
            (std::vector<float>{1, 2, 3, 1, 2, 3, 1, 2, 3, 1}));

  // No audio: no real frames, so the mask row stays empty, yet a busy mask still runs.
  const int before = recorder.runs;
  // The mask sums to 55, well above the limit of 1, so the run is decided by the mask alone and
  // not by the audio.
  extractor.getEmbeddings({}, {mask}, 1);
  EXPECT_EQ(recorder.runs, before + 1);
  EXPECT_EQ(recorder.mask, std::vector<float>(30, 0.0f));
  EXPECT_EQ(recorder.waveform, std::vector<float>(480000, 0.0f));
}

TEST(EmbeddingExtractorTest, AModelTakingAnyRowCountGetsOneRowWhenTheAudioFitsAWindow) {
  const std::vector<float> mask(10, 1.0f);
  struct Case {
    std::int64_t declaredRows;
    std::size_t samples;
    std::size_t fedRows;
  };
  // A single sample over the window is enough to require all three rows. A model that declares
  // three rows gets three even when one would do.
  for (const Case& c : {Case{-1, 160000, 1}, Case{-1, 80000, 1}, Case{-1, 160001, 3}, Case{3, 160000, 3}}) {
    RecordingModel recorder(10, c.declaredRows);
    EmbeddingExtractor extractor(recorder.model);
    std::vector<float> audio(c.samples);
    // Varying values make a misplaced sample visible. With 80000 samples, position 159999 of the
    // window has to hold sample 79999.
    for (std::size_t i = 0; i < audio.size(); ++i) audio[i] = static_cast<float>(i % 101) / 101.0f;
    const auto embeddings = extractor.getEmbeddings(audio, {mask}, 1);
    EXPECT_EQ(recorder.waveform.size(), c.fedRows * 160000) << c.declaredRows << " " << c.samples;
    EXPECT_EQ(recorder.mask.size(), c.fedRows * 10) << c.declaredRows << " " << c.samples;
    // Row 0 is the same either way.
    EXPECT_EQ(recorder.waveform[159999], audio[159999 % c.samples]);
    // The fake answers with three rows however many it was fed, and the result is read from the
    // first.
    EXPECT_EQ(embeddings[0][0], 1.0f);
  }
}

}  // namespace
}  // namespace rivulet
