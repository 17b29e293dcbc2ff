/*
 * Turns a hard starting partition into speaker posteriors by alternating two updates until the
 * evidence bound settles: speaker models from the weighted frames, then frame posteriors from
 * those models. refine flattens the features, encodes the starting labels as one-hot rows, hands
 * both to runVBx and reads arg-max labels off the result. refineWithConstraints runs refine first
 * and replaces the labels by the best of several k-means runs when the number of clusters in use
 * is out of bounds. Matrices are flat and row-major, so entry (i, j) of a T x S matrix sits at i *
 * s + j.
 */
#include "Rivulet/diarization/offline/clustering/VBxClustering.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/diarization/detail/ShortestText.hpp"
#include "Rivulet/diarization/offline/clustering/KMeansClustering.hpp"

namespace rivulet {
namespace {

// Natural logarithm of 2 pi, which each dimension contributes to a Gaussian log density.
constexpr double kLog2Pi = 1.8378770664093453;

// Row softmax with a scale; a row whose sum is zero or not finite becomes uniform.
void softmaxRow(double* row, std::int64_t s, double scale) {
  // Subtracting the row's maximum makes the largest exponent 0, so exp cannot overflow. The row
  // {1, 0} with scale 7 becomes {1, 0.0009} and, once divided by its sum, about {0.9991, 0.0009}.
  double m = -std::numeric_limits<double>::infinity();
  for (std::int64_t j = 0; j < s; ++j) m = std::max(m, scale * row[j]);
  double sum = 0;
  for (std::int64_t j = 0; j < s; ++j) {
    row[j] = std::exp(scale * row[j] - m);
    sum += row[j];
  }
  if (sum > 0 && std::isfinite(sum)) {
    for (std::int64_t j = 0; j < s; ++j) row[j] *= 1.0 / sum;
  } else {
    std::fill(row, row + s, 1.0 / static_cast<double>(s));
  }
}

VBxOutput emptyOutput() { return {}; }

// Takes the arg-max of each row. The comparison is strict, so a tie goes to the lower speaker
// index, and an empty row gives 0.
std::vector<std::int64_t> hardLabels(const std::vector<std::vector<double>>& gamma) {
  std::vector<std::int64_t> labels;
  labels.reserve(gamma.size());
  for (const auto& row : gamma) {
    std::size_t best = 0;
    for (std::size_t s = 1; s < row.size(); ++s)
      if (row[s] > row[best]) best = s;
    labels.push_back(static_cast<std::int64_t>(best));
  }
  return labels;
}

}  // namespace

// The vectors are indexed without length checks: x must hold t * d entries, gamma t * s and phi d,
// and s must be at least 1 because the uniform fallbacks divide by it. gamma is taken by value and
// updated in place, so the caller's copy stays as it was.
VBxClustering::Posteriors VBxClustering::runVBx(const std::vector<double>& x, std::int64_t t, std::int64_t d,
                                                const std::vector<double>& phi, std::vector<double> gamma,
                                                std::int64_t s, std::int64_t maxIterations, double epsilon,
                                                double fa, double fb, double initSmoothing) {
  constexpr std::int64_t kMax32 = std::numeric_limits<std::int32_t>::max();
  if (t > kMax32) throw ASRError::processingFailed("VBx frame count exceeds supported range");
  if (s > kMax32) throw ASRError::processingFailed("VBx speaker count exceeds supported range");
  if (d > kMax32) throw ASRError::processingFailed("VBx feature dimension exceeds supported range");

  // Softens a one-hot start so that each speaker begins with a little weight from every frame. A
  // negative smoothing skips this step and leaves only the normalization below.
  if (initSmoothing >= 0)
    for (std::int64_t i = 0; i < t; ++i) softmaxRow(&gamma[i * s], s, initSmoothing);
  for (std::int64_t i = 0; i < t; ++i) {
    double* row = &gamma[i * s];
    double sum = 0;
    for (std::int64_t j = 0; j < s; ++j) sum += row[j];
    if (sum > 0 && std::isfinite(sum)) {
      for (std::int64_t j = 0; j < s; ++j) row[j] *= 1.0 / sum;
    } else {
      std::fill(row, row + s, 1.0 / static_cast<double>(s));
    }
  }
  // No speaker is preferred before the first pass, which reads these weights ahead of their first
  // update.
  std::vector<double> pi(s, 1.0 / static_cast<double>(s));
  std::vector<double> phiClamped(d);
  // The floor keeps the square root below real. A NaN variance fails the comparison and lands on
  // the floor as well.
  for (std::int64_t k = 0; k < d; ++k) phiClamped[k] = phi[k] > 1e-12 ? phi[k] : 1e-12;
  std::vector<double> rho(t * d);
  std::vector<double> g(t);
  for (std::int64_t i = 0; i < t; ++i) {
    double squares = 0;
    for (std::int64_t k = 0; k < d; ++k) {
      // With the features scaled by the square root of the between-speaker variance, the speaker
      // variables below can have a standard normal prior, and the likelihood needs just a dot
      // product.
      rho[i * d + k] = x[i * d + k] * std::sqrt(phiClamped[k]);
      squares += x[i * d + k] * x[i * d + k];
    }
    // Log density of the frame under a zero-mean, unit-variance Gaussian. It is the same for each
    // speaker, so it moves the bound but not the posteriors, and one computation before the loop
    // is enough.
    g[i] = -0.5 * (squares + static_cast<double>(d) * kLog2Pi);
  }

  // fa weighs the frames' evidence and fb the pull towards the prior, so a larger ratio lets the
  // same number of frames move a speaker further from zero.
  const double ratio = fa / fb;
  std::vector<double> counts(s), invL(s * d), f(s * d), alpha(s * d), q(s), logLik(t * s), logPi(s);
  std::vector<double> elbos;
  elbos.reserve(std::max<std::int64_t>(maxIterations, 1));
  double previous = 0;
  for (std::int64_t iteration = 0; iteration < maxIterations; ++iteration) {
    // Both accumulators must start from zero in each pass, because the loop below adds to them.
    std::fill(counts.begin(), counts.end(), 0.0);
    std::fill(f.begin(), f.end(), 0.0);
    for (std::int64_t i = 0; i < t; ++i)
      for (std::int64_t j = 0; j < s; ++j) {
        const double weight = gamma[i * s + j];
        counts[j] += weight;
        if (weight == 0) continue;
        for (std::int64_t k = 0; k < d; ++k) f[j * d + k] += weight * rho[i * d + k];
      }
    for (std::int64_t j = 0; j < s; ++j) {
      q[j] = 0;
      for (std::int64_t k = 0; k < d; ++k) {
        // Posterior variance and mean of one speaker coordinate. With ratio 0.5, a count of 4, phi
        // 1 and f 6, the denominator is 3, the variance 1/3 and the mean 6 * 1/3 * 0.5 = 1. A
        // speaker without frames keeps the prior's variance 1 and mean 0.
        const double denominator = 1.0 + ratio * counts[j] * phiClamped[k];
        const double il = denominator <= 1e-12 ? 1e12 : 1.0 / denominator;
        invL[j * d + k] = il;
        const double a = f[j * d + k] * il * ratio;
        alpha[j * d + k] = a;
        // Expected square of the speaker variable, mean squared plus variance, weighted by phi. In
        // the example above this adds 1 + 1/3.
        q[j] += (a * a + il) * phiClamped[k];
      }
    }
    // The floor keeps the logarithm finite at about -18.4, so a speaker whose weight fell to 0 can
    // still win frames back.
    for (std::int64_t j = 0; j < s; ++j) logPi[j] = std::log(std::max(pi[j], 1e-8));
    double ll = 0;
    std::vector<double> row(s);
    for (std::int64_t i = 0; i < t; ++i) {
      for (std::int64_t j = 0; j < s; ++j) {
        double dot = 0;
        for (std::int64_t k = 0; k < d; ++k) dot += rho[i * d + k] * alpha[j * d + k];
        logLik[i * s + j] = fa * (dot + (-0.5 * q[j]) + g[i]);
        row[j] = logLik[i * s + j] + logPi[j];
      }
      // Works relative to the row's maximum so that very negative values do not all underflow to
      // 0. The row {-1000, -1001} becomes {1, 0.368}, and the frame's log evidence is -1000 +
      // log(1.368), about -999.69.
      const double m = *std::max_element(row.begin(), row.end());
      double sum = 0;
      for (std::int64_t j = 0; j < s; ++j) {
        row[j] = std::exp(row[j] - m);
        sum += row[j];
      }
      if (sum > 0 && std::isfinite(sum)) {
        for (std::int64_t j = 0; j < s; ++j) gamma[i * s + j] = row[j] * (1.0 / sum);
        ll += m + std::log(sum);
      } else {
        std::fill(&gamma[i * s], &gamma[i * s] + s, 1.0 / static_cast<double>(s));
        ll += m;
      }
    }
    // The weights must follow the new gamma: each is the speaker's share of all frames, and the
    // next pass uses it as the prior.
    std::fill(pi.begin(), pi.end(), 0.0);
    for (std::int64_t i = 0; i < t; ++i)
      for (std::int64_t j = 0; j < s; ++j) pi[j] += gamma[i * s + j];
    double total = 0;
    for (const double p : pi) total += p;
    if (total > 0 && std::isfinite(total)) {
      for (auto& p : pi) p *= 1.0 / total;
    } else {
      std::fill(pi.begin(), pi.end(), 1.0 / static_cast<double>(s));
    }
    // These sums run over all speakers and dimensions at once and give the distance of the speaker
    // posteriors from their standard normal prior.
    double logInvL = 0, sumInvL = 0, alphaSquares = 0;
    for (std::int64_t e = 0; e < s * d; ++e) {
      logInvL += std::log(invL[e]);
      sumInvL += invL[e];
      alphaSquares += alpha[e] * alpha[e];
    }
    // Frame evidence minus the fb-weighted divergence from the prior. A speaker without frames has
    // variance 1 and mean 0, so each of its dimensions adds 0 - 1 - 0 + 1 = 0 and costs nothing.
    const double elbo = ll + (fb * 0.5) * (((logInvL - sumInvL) - alphaSquares) +
                                           static_cast<double>(s) * static_cast<double>(d));
    elbos.push_back(elbo);
    // The first pass has no earlier bound to compare with. The bound is stored before this test,
    // so the list also holds the one that ended the loop.
    if (iteration > 0 && std::abs(elbo - previous) < epsilon) break;
    previous = elbo;
  }
  // With an iteration limit of 0 this returns the normalized start, uniform weights and no bounds.
  return {std::move(gamma), std::move(pi), std::move(elbos)};
}

VBxOutput VBxClustering::refine(const std::vector<std::vector<double>>& rhoFeatures,
                                const std::vector<std::int64_t>& initialClusters) const {
  const AppLogger logger("OfflineVBx");
  const auto t = static_cast<std::int64_t>(rhoFeatures.size());
  if (t == 0) return emptyOutput();
  const auto d = static_cast<std::int64_t>(rhoFeatures.front().size());
  if (d == 0) {
    logger.error("VBx received empty feature vectors");
    return emptyOutput();
  }
  std::vector<double> phi(d, 1.0);
  // runVBx reads d entries of phi, so a psi of another length cannot be passed on.
  if (static_cast<std::int64_t>(psi_.size()) != d) {
    logger.warning("PLDA psi dimension (" + std::to_string(psi_.size()) + ") mismatches rho dimension (" +
                   std::to_string(d) + "); falling back to identity");
  } else {
    phi = psi_;
  }
  // The number of distinct labels fixes the number of speakers for the whole refinement.
  // Iterations can empty a speaker's weight but never remove its column.
  const std::set<std::int64_t> distinct(initialClusters.begin(), initialClusters.end());
  const auto s = std::max<std::int64_t>(1, static_cast<std::int64_t>(distinct.size()));
  std::map<std::int64_t, std::int64_t> histogram;
  for (const auto label : initialClusters) ++histogram[label];
  std::ostringstream histogramText;
  histogramText << "[";
  for (auto it = histogram.begin(); it != histogram.end(); ++it)
    histogramText << (it == histogram.begin() ? "" : ", ") << it->first << ": " << it->second;
  histogramText << "]";
  logger.debug("VBx warm start clusters: " + std::to_string(s) + " histogram: " + histogramText.str());

  std::vector<double> warmStart(t * s, 0.0);
  // A broken contract is only noted here, so that the warm start is still built and can be
  // returned. Rows of unequal length would shift each later frame in the flat x.
  bool contractHolds = static_cast<std::int64_t>(initialClusters.size()) <= t;
  std::vector<double> x;
  x.reserve(t * d);
  for (const auto& row : rhoFeatures) {
    if (static_cast<std::int64_t>(row.size()) != d) contractHolds = false;
    x.insert(x.end(), row.begin(), row.end());
  }
  if (initialClusters.empty()) {
    std::fill(warmStart.begin(), warmStart.end(), 1.0 / static_cast<double>(s));
  } else {
    // Labels serve directly as column indices, and the clamp keeps them inside the row: the labels
    // {0, 5} give two speakers, and 5 lands in column 1. Frames beyond the label list keep zero
    // rows, which runVBx turns into uniform ones.
    for (std::size_t i = 0; i < initialClusters.size() && static_cast<std::int64_t>(i) < t; ++i)
      warmStart[i * s + std::clamp<std::int64_t>(initialClusters[i], 0, s - 1)] = 1.0;
  }

  Posteriors posteriors;
  try {
    if (!contractHolds) throw ASRError::processingFailed("VBx features differ in length");
    // warmStart is passed as a copy because the handler below still needs it.
    posteriors =
        runVBx(x, t, d, phi, warmStart, s, config_.vbx.maxIterations, config_.vbx.convergenceTolerance,
               config_.clustering.warmStartFa, config_.clustering.warmStartFb, 7.0);
  } catch (const ASRError& error) {
    logger.error(std::string("VBx failed to prepare BLAS arguments: ") + error.what());
    // Uniform weights and an empty bound list mark a result that no iteration has touched.
    posteriors = {warmStart, std::vector<double>(s, 1.0 / static_cast<double>(s)), {}};
  }

  VBxOutput output;
  output.gamma.reserve(t);
  for (std::int64_t i = 0; i < t; ++i)
    output.gamma.emplace_back(posteriors.gamma.begin() + i * s, posteriors.gamma.begin() + (i + 1) * s);
  output.pi = std::move(posteriors.pi);
  // The labels form a single inner list, one entry per frame in input order.
  output.hardClusters = {hardLabels(output.gamma)};
  output.numClusters = s;
  output.elbos = std::move(posteriors.elbos);
  if (output.pi.empty()) {
    logger.debug("VBx mixture weights unavailable");
  } else {
    const auto [low, high] = std::minmax_element(output.pi.begin(), output.pi.end());
    logger.debug("VBx mixture weights – min: " + detail::shortestText(*low) +
                 ", max: " + detail::shortestText(*high) + ", count: " + std::to_string(output.pi.size()));
  }
  return output;
}

VBxOutput VBxClustering::refineWithConstraints(
    const std::vector<std::vector<double>>& rhoFeatures,
    const std::vector<std::vector<double>>& trainingEmbeddings,
    const std::vector<std::int64_t>& initialClusters,
    const std::optional<SpeakerCountConstraints>& constraints) const {
  // The refinement runs even when its labels end up replaced, because its cluster count decides
  // whether the bounds are violated.
  VBxOutput out = refine(rhoFeatures, initialClusters);
  if (!constraints) return out;
  // Clusters in use are compared, not numClusters, which refine sets to the number of starting
  // labels. The target is the nearer bound: 6 used with bounds 2 to 4 gives 4, and 1 used gives 2.
  const std::int64_t used = out.assignedClusterCount();
  std::int64_t target;
  if (used < constraints->minSpeakers)
    target = constraints->minSpeakers;
  else if (used > constraints->maxSpeakers)
    target = constraints->maxSpeakers;
  else
    return out;
  AppLogger("OfflineVBx")
      .info("Speaker count " + std::to_string(used) + " outside bounds [" +
            std::to_string(constraints->minSpeakers) + ", " + std::to_string(constraints->maxSpeakers) +
            "]; re-clustering to " + std::to_string(target));
  KMeansClustering::Result best;
  bool chosen = false;
  // Restarts are tried only when there are more embeddings than clusters to form. Otherwise the
  // single run with seed 0 further down supplies the result.
  if (target < static_cast<std::int64_t>(trainingEmbeddings.size())) {
    const auto normalized = KMeansClustering::normalizeEmbeddings(trainingEmbeddings);
    double bestInertia = std::numeric_limits<double>::max();
    // Fixed seeds keep the choice repeatable for the same input.
    for (std::uint64_t seed = 0; seed < 10; ++seed) {
      auto run = KMeansClustering::clusterWithCentroids(trainingEmbeddings, target, 100, seed);
      double inertia = 0;
      for (std::size_t j = 0; j < normalized.size() && j < run.clusters.size(); ++j) {
        const auto c = run.clusters[j];
        if (c < 0 || c >= static_cast<std::int64_t>(run.centroids.size())) continue;
        const auto& centroid = run.centroids[c];
        if (centroid.size() != normalized[j].size()) {
          // Adding the largest double keeps this run from ever passing the strict comparison
          // below, so it cannot be chosen.
          inertia += std::numeric_limits<double>::max();
          continue;
        }
        for (std::size_t k = 0; k < centroid.size(); ++k) {
          const double diff = normalized[j][k] - centroid[k];
          inertia += diff * diff;
        }
      }
      // On a tie the earlier seed stays. A NaN inertia fails the comparison too, which is why the
      // fallback after the loop is needed.
      if (inertia < bestInertia) {
        bestInertia = inertia;
        best = std::move(run);
        chosen = true;
      }
    }
  }
  if (!chosen) best = KMeansClustering::clusterWithCentroids(trainingEmbeddings, target, 100, 0);
  // Only the labels, centroids and counts are replaced. gamma, pi and the bounds still describe
  // the refinement, and wasAdjusted tells readers not to derive centroids from them.
  out.hardClusters = {best.clusters};
  out.centroids = std::move(best.centroids);
  out.numClusters = target;
  out.wasAdjusted = true;
  out.originalClusterCount = used;
  return out;
}

}  // namespace rivulet
