// Projects 256-value speaker embeddings into the 128-value PLDA latent space ("rho") through
// the PldaRho model, at most 32 per prediction, and carries the PLDA between-speaker
// variance psi that VBx uses. Model contract: input "embeddings" float32 [n, 256]
// (1 <= n <= 32), output "rho" with at least n x 128 values. A value whose copies share the
// model; predictions are as thread-safe as the model's.
#pragma once

#include <memory>
#include <vector>

#include "platform/ml/Model.hpp"

namespace rivulet {

class PLDATransform {
 public:
  static constexpr std::int64_t embeddingDimension = 256;
  static constexpr std::int64_t rhoDimension = 128;
  static constexpr std::int64_t maxBatchSize = 32;

  PLDATransform(std::shared_ptr<platform::Model> pldaRhoModel, std::vector<double> psi)
      : model_(std::move(pldaRhoModel)), psi_(std::move(psi)) {}

  const std::vector<double>& phiParameters() const { return psi_; }

  // One rho vector per embedding, in order; an empty list runs nothing. A zero-input warm-up
  // prediction precedes the batches (its failure is only logged). Throws
  // OfflineDiarizationError: invalidConfiguration for an embedding that is not 256 values
  // long (before any prediction), processingFailed when "rho" is missing or short; prediction
  // errors pass unchanged.
  std::vector<std::vector<double>> transform(const std::vector<std::vector<float>>& embeddings) const;
  std::vector<double> transform(const std::vector<float>& embedding) const;

  // Cosine of two rho vectors; 0 unless a is 128 long and b as long as a, or for a zero vector.
  static double score(const std::vector<double>& a, const std::vector<double>& b);

 private:
  std::vector<std::vector<double>> transformBatch(const std::vector<std::vector<float>>& embeddings,
                                                  std::size_t begin, std::size_t end) const;
  void warmup() const;

  std::shared_ptr<platform::Model> model_;
  std::vector<double> psi_;
};

}  // namespace rivulet
