/*
 * Stands in for the Sortformer networks with rules simple enough to work out the expected turns by
 * hand. toneRecording makes the audio; once it has become mel frames, runMainModel or one of the
 * two TorchScript sources turns band levels into speaker probabilities, with -5 as the level that
 * separates sound from silence. runMainModel reads its slot sets and failure setting on each call,
 * so a test can change them between calls.
 */
#include "tests/Rivulet/diarization/sortformer/ScriptedSortformerModel.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Rivulet/diarization/sortformer/SortformerError.hpp"
#include "Rivulet/models/SortformerConfig.hpp"
#include "tests/Rivulet/diarization/sortformer/SortformerModelShapes.hpp"
#include "tests/support/ml/TorchScriptModelBuilder.hpp"

namespace rivulet::testing {

SortformerMainModelOutput ScriptedSortformerModel::runMainModel(std::span<const float> chunk, int chunkLength,
                                                                std::span<const float> spkcache,
                                                                int spkcacheLength,
                                                                std::span<const float> fifo, int fifoLength) {
  // The number is taken before anything can throw, so a failed call uses one up and a retry gets
  // the next. onCall runs before the failure check and can therefore still set failOnCall for this
  // same call. A scripted failure leaves no entry in fifoLengths.
  const int call = calls++;
  if (onCall) onCall(call);
  if (failOnCall && *failOnCall == call) {
    failOnCall.reset();
    throw SortformerError::inferenceFailed("scripted failure");
  }
  fifoLengths.push_back(fifoLength);
  constexpr int kMels = SortformerConfig::melFeatures;
  constexpr int kSpeakers = SortformerConfig::numSpeakers;
  const int factor = SortformerConfig::subsamplingFactor;
  // Rounds up so that a partial group still gets a frame: with a factor of 8, 100 mel frames give
  // 13, the last covering only 4.
  const int frames = (chunkLength + factor - 1) / factor;
  SortformerMainModelOutput output;
  output.chunkLength = frames;
  // Rows must run cache, FIFO, chunk. The memory rows are filled as quiet here and the loop
  // appends the chunk's rows behind them.
  output.predictions.assign(static_cast<std::size_t>(spkcacheLength + fifoLength) * kSpeakers, 0.02f);
  for (int j = 0; j < frames; ++j) {
    std::vector<float> bands(kMels, 0.0f);
    const int first = j * factor;
    const int last = std::min(first + factor, chunkLength);
    for (int m = first; m < last; ++m) {
      for (int b = 0; b < kMels; ++b) bands[b] += chunk[static_cast<std::size_t>(m) * kMels + b];
    }
    const auto loudest = std::max_element(bands.begin(), bands.end());
    // The bands hold sums, so dividing by the real group size keeps a short last group on the same
    // scale as a full one.
    const float level = *loudest / static_cast<float>(std::max(1, last - first));
    std::vector<float> row(kSpeakers, 0.02f);
    if (level > -5.0f) {
      const bool low = loudest - bands.begin() < 40;
      // Slots index the row directly and must lie below kSpeakers.
      for (const int slot : low ? lowSlots : highSlots) row[static_cast<std::size_t>(slot)] = 0.9f;
    }
    output.predictions.insert(output.predictions.end(), row.begin(), row.end());
    output.chunkEmbeddings.insert(output.chunkEmbeddings.end(), SortformerConfig::preEncoderDims, level);
  }
  return output;
}

std::vector<float> toneRecording(const std::vector<std::pair<float, float>>& parts) {
  std::vector<float> samples;
  for (const auto& [hz, seconds] : parts) {
    const auto count = static_cast<std::size_t>(seconds * 16000.0f);
    // The phase restarts with each part, so a part's samples don't depend on what came before it.
    for (std::size_t i = 0; i < count; ++i) {
      samples.push_back(hz == 0 ? 0.0f
                                : 0.3f * std::sin(2.0f * std::numbers::pi_v<float> * hz *
                                                  static_cast<float>(i) / 16000.0f));
    }
  }
  return samples;
}

// Unlike runMainModel, this model does read its memory: an embedding repeats one level 512 times,
// so the mean of a cached row gives that level back. The sigmoid puts a level of -5 at 0.5 and -3
// at about 0.88.
std::filesystem::path writeLoudnessSortformerModel(const std::filesystem::path& path) {
  return testing_support::writeTorchScriptModel(path, {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    n = int(inputs["chunk_lengths"][0])
    frames = (n + 7) // 8
    x = inputs["chunk"][:, : frames * 8, :].reshape(1, frames, 8, 128)
    level = x.amax(dim=3).mean(dim=2)
    embs = level.unsqueeze(2).expand(1, frames, 512).contiguous()
    s = int(inputs["spkcache_lengths"][0])
    f = int(inputs["fifo_lengths"][0])
    rows = torch.cat([inputs["spkcache"][:, :s, :], inputs["fifo"][:, :f, :], embs], dim=1)
    loud = torch.sigmoid(rows.mean(dim=2) + 5.0)
    quiet = torch.zeros_like(loud)
    preds = torch.stack([loud, quiet, quiet, quiet], dim=2)
    return {"speaker_preds_out": preds, "chunk_pre_encoder_embs_out": embs,
            "chunk_pre_encoder_lengths_out": torch.full([1], frames).int()}
)",
                                                       .description = streamingSortformerDescription()});
}

// The mask limits each average to mel frames below mel_length: at 100, output frame 12 averages 4
// values. The clamp avoids dividing by zero in groups with none. A winning slot gets 0.02 + 0.88 =
// 0.9, and ties go to the low bands.
std::filesystem::path writeToneOfflineSortformerModel(const std::filesystem::path& path) {
  return testing_support::writeTorchScriptModel(path, {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    n = int(inputs["mel_length"][0])
    valid = (torch.arange(3072) < n).float().reshape(384, 8)
    mel = inputs["mel"][0].reshape(128, 384, 8)
    frames = (mel * valid).sum(dim=2) / torch.clamp(valid.sum(dim=1), min=1.0)
    low = frames[0:40].amax(dim=0)
    high = frames[40:128].amax(dim=0)
    loud = (torch.maximum(low, high) > -5.0).float()
    lowWins = (low >= high).float()
    rest = torch.full([384], 0.02)
    preds = torch.stack([rest + 0.88 * loud * lowWins, rest + 0.88 * loud * (1.0 - lowWins), rest, rest], dim=1)
    return {"speaker_preds": preds.unsqueeze(0)}
)",
                                                       .description = offlineSortformerDescription()});
}

}  // namespace rivulet::testing
