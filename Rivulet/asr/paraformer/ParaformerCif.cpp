/*
 * Turns weighted encoder rows into one embedding per token, using a running sum whose surplus
 * carries over each firing, so an embedding mixes the frames that fed it.
 */
#include "Rivulet/asr/paraformer/ParaformerCif.hpp"

#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/asr/paraformer/ParaformerConfig.hpp"

namespace rivulet::ParaformerCif {

Result integrateAndFireWithFireFrames(const std::vector<std::vector<float>>& encRows,
                                      const std::vector<float>& alphas) {
  const std::size_t frames = encRows.size();
  const std::size_t width = frames ? encRows.front().size() : ParaformerConfig::encoderDim;
  if (alphas.size() < frames)
    throw ASRError::processingFailed("Paraformer CIF has fewer weights than frames");
  for (const auto& row : encRows)
    if (row.size() < width) throw ASRError::processingFailed("Paraformer CIF rows differ in width");

  Result result;
  const std::vector<float> tailRow(width, 0.0f);
  std::vector<float> frame(width, 0.0f);
  float integrate = 0.0f;
  for (std::size_t t = 0; t <= frames; ++t) {
    // The extra step adds weight but no content: a leftover sum of 0.6 reaches 1.05 and fires a
    // last token, while 0.3 reaches only 0.75 and its partial frame is dropped.
    const float weight = t < frames ? alphas[t] : ParaformerConfig::cifTailThreshold;
    const std::vector<float>& row = t < frames ? encRows[t] : tailRow;
    integrate += weight;
    if (integrate < ParaformerConfig::cifThreshold) {
      for (std::size_t d = 0; d < width; ++d) frame[d] += weight * row[d];
      continue;
    }
    // With 0.8 integrated, a weight of 0.5 makes 1.3 and leaves 0.3: 0.2 of the row completes this
    // token and 0.3 starts the next.
    integrate -= 1.0f;
    const float cur = weight - integrate;
    for (std::size_t d = 0; d < width; ++d) frame[d] += cur * row[d];
    result.embeds.push_back(frame);
    result.fireFrames.push_back(static_cast<std::int64_t>(t));
    for (std::size_t d = 0; d < width; ++d) frame[d] = (weight - cur) * row[d];
  }
  return result;
}

}  // namespace rivulet::ParaformerCif
