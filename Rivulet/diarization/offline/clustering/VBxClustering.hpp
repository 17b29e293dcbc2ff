// Variational-Bayes refinement of the agglomerative warm start on PLDA rho features: a PLDA
// model with zero mean, diagonal between-speaker covariance psi and identity within-speaker
// covariance; every embedding gets a posterior over speakers (gamma), speakers get mixture
// weights (pi), and each iteration's evidence lower bound is kept. Embeddings are independent
// given pi. When speaker-count bounds are given and violated, the partition is replaced by
// seeded k-means on the raw embeddings. A value; calls are independent and never fail.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Rivulet/diarization/offline/OfflineDiarizerConfig.hpp"
#include "Rivulet/diarization/offline/VBxOutput.hpp"
#include "Rivulet/diarization/offline/clustering/SpeakerCountConstraints.hpp"

namespace rivulet {

class VBxClustering {
 public:
  // Reads Fa, Fb, the iteration limit and the tolerance from `config`; `psi` is the PLDA
  // between-speaker variance (identity is used when its length is not the rho dimension).
  VBxClustering(OfflineDiarizerConfig config, std::vector<double> psi)
      : config_(std::move(config)), psi_(std::move(psi)) {}

  // Labels of `initialClusters` must be 0 .. S - 1 and there may not be more of them than rho
  // vectors; rows of other lengths than the first, or a longer label list, give the warm
  // start back unchanged with an error line.
  VBxOutput refine(const std::vector<std::vector<double>>& rhoFeatures,
                   const std::vector<std::int64_t>& initialClusters) const;

  VBxOutput refineWithConstraints(const std::vector<std::vector<double>>& rhoFeatures,
                                  const std::vector<std::vector<double>>& trainingEmbeddings,
                                  const std::vector<std::int64_t>& initialClusters,
                                  const std::optional<SpeakerCountConstraints>& constraints) const;

  struct Posteriors {
    std::vector<double> gamma;  // T x S, row-major
    std::vector<double> pi;
    std::vector<double> elbos;
  };
  // The iterations themselves on row-major features X (T x D) with the warm start gamma
  // (T x S). Throws ASRError(processingFailed) when T, S or D passes the 32-bit range.
  static Posteriors runVBx(const std::vector<double>& features, std::int64_t frameCount,
                           std::int64_t dimension, const std::vector<double>& phi,
                           std::vector<double> initialGamma, std::int64_t speakerCount,
                           std::int64_t maxIterations, double epsilon, double fa, double fb,
                           double initSmoothing);

 private:
  OfflineDiarizerConfig config_;
  std::vector<double> psi_;
};

}  // namespace rivulet
