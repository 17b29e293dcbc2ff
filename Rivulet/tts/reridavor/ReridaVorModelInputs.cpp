/*
 * Turns token ids and latent values into the arrays the models read. embedTokens copies rows out
 * of a flat float table in the constants bundle, while the latent builders check the length first
 * and then wrap the values in a shaped array. No call depends on another, so they can run in any
 * order.
 */
#include "Rivulet/tts/reridavor/ReridaVorModelInputs.hpp"

#include <algorithm>
#include <limits>

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/tts/reridavor/ReridaVORError.hpp"
#include "Rivulet/tts/reridavor/ReridaVorConstants.hpp"
#include "Rivulet/tts/reridavor/detail/ReridaVorArrays.hpp"

namespace rivulet::ReridaVorModelInputs {
namespace {

constexpr std::int64_t kLatent = ReridaVorConstants::latentDim;

const AppLogger& reridaVorModelInputsLogger() { return AppLogger::shared("ReridaVorSynthesizer"); }

// Rejects short spans only; a longer one passes.
void requireLatent(std::span<const float> values, const char* what) {
  if (values.size() < static_cast<std::size_t>(kLatent)) {
    throw ReridaVORError::processingFailed(std::string(what) + " holds " + std::to_string(values.size()) +
                                           " values, expected 32");
  }
}

}  // namespace

std::vector<std::vector<float>> embedTokens(const std::vector<int>& ids,
                                            const ReridaVorConstantsBundle& constants) {
  constexpr std::size_t width = ReridaVorConstants::embeddingDim;
  const auto rows = static_cast<std::int64_t>(constants.textEmbedTable.size() / width);
  // Also keeps the clamp below valid: with no rows its upper bound would be -1, under its lower
  // bound of 0. Empty ids pass and give an empty result.
  if (rows < 1 && !ids.empty()) throw ReridaVORError::processingFailed("text embedding table is empty");
  std::vector<std::vector<float>> embeddings;
  embeddings.reserve(ids.size());
  for (int id : ids) {
    std::int64_t row = id;
    if (row < 0 || row >= rows) {
      reridaVorModelInputsLogger().warning("Token ID " + std::to_string(id) + " out of range [0, " +
                                           std::to_string(rows) + "), clamping");
      // With a table of 3072 floats there are 3 rows, so id 7 becomes row 2, which starts at float
      // 2048, and id -4 becomes row 0.
      row = std::clamp<std::int64_t>(row, 0, rows - 1);
    }
    const auto begin = constants.textEmbedTable.begin() + static_cast<std::ptrdiff_t>(row * width);
    embeddings.emplace_back(begin, begin + width);
  }
  return embeddings;
}

platform::MultiArray sequenceFromLatent(std::span<const float> latent) {
  requireLatent(latent, "latent");
  return detail::floatArray({1, 1, kLatent}, latent);
}

platform::MultiArray nanSequence() {
  platform::MultiArray array = detail::floatArray({1, 1, kLatent});
  std::fill_n(array.data<float>(), kLatent, std::numeric_limits<float>::quiet_NaN());
  return array;
}

platform::MultiArray bosEmbedding(std::span<const float> values) {
  requireLatent(values, "BOS embedding");
  return detail::floatArray({kLatent}, values);
}

}  // namespace rivulet::ReridaVorModelInputs
