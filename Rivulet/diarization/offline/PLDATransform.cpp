/*
 * Turns speaker embeddings into rho vectors by running them through the model in batches, and
 * compares two such vectors by cosine. The single-embedding overload wraps its input in a list and
 * uses the list overload, which checks lengths, warms the model up and hands index ranges to
 * transformBatch. That method packs one range into an input array and unpacks the answer, so
 * results come back in input order.
 */
#include "Rivulet/diarization/offline/PLDATransform.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/diarization/offline/OfflineDiarizationError.hpp"
#include "Rivulet/diarization/offline/detail/CosineSimilarity.hpp"
#include "Rivulet/models/SpeakerFeatureNames.hpp"

namespace rivulet {
namespace {

constexpr const char* kInput = SpeakerFeatureNames::embeddings;
constexpr const char* kOutput = SpeakerFeatureNames::rho;

}  // namespace

// Lets prediction errors escape; the list overload of transform() catches and logs them.
void PLDATransform::warmup() const {
  platform::MultiArray input({1, embeddingDimension}, platform::MultiArrayDataType::float32);
  model_->prediction(platform::DictionaryFeatureProvider({{kInput, input}}));
}

std::vector<std::vector<double>> PLDATransform::transform(
    const std::vector<std::vector<float>>& embeddings) const {
  if (embeddings.empty()) return {};
  // The whole list is checked up front because transformBatch copies each embedding by its own
  // length: a longer one would spill into the next row or past the end of the array.
  for (const auto& embedding : embeddings)
    if (static_cast<std::int64_t>(embedding.size()) != embeddingDimension)
      throw OfflineDiarizationError::invalidConfiguration("Expected " + std::to_string(embeddingDimension) +
                                                          "-dim embeddings, got " +
                                                          std::to_string(embedding.size()));
  std::vector<std::vector<double>> result;
  result.reserve(embeddings.size());
  try {
    warmup();
  } catch (const std::exception& error) {
    AppLogger("OfflinePLDA").debug(std::string("PLDA warmup skipped due to error: ") + error.what());
  }
  // Splits the list into half-open ranges: 70 embeddings give 0 to 32, 32 to 64 and 64 to 70. An
  // error in a later batch discards the rows already gathered.
  for (std::size_t begin = 0; begin < embeddings.size(); begin += maxBatchSize) {
    const std::size_t end = std::min(embeddings.size(), begin + static_cast<std::size_t>(maxBatchSize));
    auto rows = transformBatch(embeddings, begin, end);
    for (auto& row : rows) result.push_back(std::move(row));
  }
  return result;
}

// Every call goes through the list overload and so pays for a warm-up prediction as well; many
// embeddings are cheaper to pass as one list.
std::vector<double> PLDATransform::transform(const std::vector<float>& embedding) const {
  if (static_cast<std::int64_t>(embedding.size()) != embeddingDimension)
    throw OfflineDiarizationError::invalidConfiguration("Expected " + std::to_string(embeddingDimension) +
                                                        "-dim embedding, got " +
                                                        std::to_string(embedding.size()));
  auto rows = transform(std::vector<std::vector<float>>{embedding});
  return rows.empty() ? std::vector<double>{} : std::move(rows.front());
}

// Expects begin <= end <= embeddings.size() and lengths already checked by the caller; only the
// batch size is verified here.
std::vector<std::vector<double>> PLDATransform::transformBatch(
    const std::vector<std::vector<float>>& embeddings, std::size_t begin, std::size_t end) const {
  const auto count = static_cast<std::int64_t>(end - begin);
  if (count == 0) return {};
  if (count > maxBatchSize)
    throw OfflineDiarizationError::invalidBatchSize(
        "PldaRho batch size must be <= " + std::to_string(maxBatchSize) + ", got " + std::to_string(count));
  platform::MultiArray input({count, embeddingDimension}, platform::MultiArrayDataType::float32);
  float* data = input.data<float>();
  for (std::int64_t k = 0; k < count; ++k)
    std::copy(embeddings[begin + k].begin(), embeddings[begin + k].end(), data + k * embeddingDimension);
  const auto output = model_->prediction(platform::DictionaryFeatureProvider({{kInput, input}}));
  const auto rho = output.featureValue(kOutput);
  if (!rho) throw OfflineDiarizationError::processingFailed("PldaRho model did not produce rho output");
  // Compares the total number of values, not the shape: 6 embeddings need at least 768. Any
  // surplus is ignored, as only the first count rows are read.
  if (rho->count() < count * rhoDimension)
    throw OfflineDiarizationError::processingFailed("PldaRho output holds " + std::to_string(rho->count()) +
                                                    " values, expected " +
                                                    std::to_string(count * rhoDimension));
  const platform::MultiArray dense = rho->copy(platform::MultiArrayDataType::float32);
  const float* values = dense.data<float>();
  std::vector<std::vector<double>> rows(count);
  for (std::int64_t k = 0; k < count; ++k)
    rows[k].assign(values + k * rhoDimension, values + (k + 1) * rhoDimension);
  return rows;
}

// A wrong length gives 0 instead of an exception, so a caller cannot tell it from two orthogonal
// vectors.
double PLDATransform::score(const std::vector<double>& a, const std::vector<double>& b) {
  if (static_cast<std::int64_t>(a.size()) != rhoDimension || b.size() != a.size()) return 0;
  return detail::cosineSimilarity(a, b);
}

}  // namespace rivulet
