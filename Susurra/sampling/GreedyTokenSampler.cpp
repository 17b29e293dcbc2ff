/*
 * Chooses the next token from one position's logits and reports its log-probability. At
 * temperature 0, dense half-precision logits are scanned in place; other cases are first copied
 * into a float vector, and a nonzero temperature leads on to a weighted draw. The update step
 * appends the choice to copies of the caller's lists, and the finalize step closes them. The only
 * state kept between calls is a random generator for each thread.
 */
#include "Susurra/sampling/GreedyTokenSampler.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>

#include "platform/ml/Float16Reductions.hpp"

namespace susurra {
namespace {

// A draw in [0, limit) from a generator seeded by the operating system's random source.
float uniformBelow(float limit) {
  // Being thread_local, the generator is seeded on a thread's first draw and then reused, so
  // samplers on different threads need no lock.
  thread_local std::mt19937 generator{std::random_device{}()};
  std::uniform_real_distribution<float> distribution(0.0f, limit);
  return distribution(generator);
}

// The logits of one position as floats, read through the array's strides.
std::vector<float> readLogits(const platform::MultiArray& logits) {
  std::vector<float> values(static_cast<std::size_t>(logits.count()));
  if (logits.dataType() == platform::MultiArrayDataType::float16 && logits.isContiguous()) {
    const auto* data = logits.data<platform::Float16>();
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = data[i].toFloat();
  } else {
    for (std::size_t i = 0; i < values.size(); ++i)
      values[i] = static_cast<float>(logits.value(static_cast<std::int64_t>(i)));
  }
  return values;
}

// Natural-log softmax normaliser: max + log Σ exp(x − max).
double logNormalizer(const std::vector<float>& values, float maximum) {
  // With the maximum subtracted, the exponents are at most 0 and exp cannot overflow. For logits
  // 1000 and 1000 the sum is 2 and the result about 1000.69, where exp(1000) alone would be
  // infinite.
  double sum = 0;
  for (const float value : values) sum += std::exp(static_cast<double>(value - maximum));
  return maximum + std::log(sum);
}

// The most likely token of dense half-precision logits (the first of equal maxima) and its
// log-probability, read in place: the greedy step allocates nothing. A NaN among them makes
// the log-probability NaN, which sends the caller to its general path.
std::pair<std::int64_t, float> bestOf(const platform::Float16* data, std::int64_t count) {
  const platform::HalfMaximum best = platform::largestHalf(data, count);
  if (best.sawNaN) return {best.index, std::numeric_limits<float>::quiet_NaN()};
  // The log-probability of the maximum is max − (max + log Σ exp(x − max)), so the maximum cancels
  // and only the negated log remains. Two equal logits give −log 2, about −0.69.
  return {best.index, static_cast<float>(-std::log(platform::sumOfExponentials(data, count, best.value)))};
}

}  // namespace

GreedyTokenSampler::GreedyTokenSampler(platform::Float16 temperatureValue, std::int64_t eotTokenValue,
                                       DecodingOptions options)
    : temperature(temperatureValue), eotToken(eotTokenValue), decodingOptions(std::move(options)) {}

std::pair<std::int64_t, float> GreedyTokenSampler::sample(const platform::MultiArray& logits) const {
  const float temperatureValue = temperature.toFloat();
  if (temperatureValue == 0.0f && logits.count() > 0 &&
      logits.dataType() == platform::MultiArrayDataType::float16 && logits.isContiguous()) {
    const auto [token, logProb] = bestOf(logits.data<platform::Float16>(), logits.count());
    // An infinite value falls through to the general path as well, not only NaN.
    if (std::isfinite(logProb)) return {token, logProb};
  }
  std::vector<float> values = readLogits(logits);
  // Without logits the end token is returned, so update reports completion. Leaving here also
  // protects the code below, which dereferences the maximum and clamps topK to a range that starts
  // at 1.
  if (values.empty()) return {eotToken, -std::numeric_limits<float>::infinity()};
  if (temperatureValue == 0.0f) {
    const auto best = std::max_element(values.begin(), values.end());  // the first of equal maxima
    const double normalizer = logNormalizer(values, *best);
    return {best - values.begin(), static_cast<float>(*best - normalizer)};
  }
  // Scaled as the half-precision logits are: the factor and every product rounded to half.
  const float factor = platform::Float16::fromFloat(1.0f / temperatureValue).toFloat();
  for (float& value : values) value = platform::Float16::fromFloat(factor * value).toFloat();
  const float maximum = *std::max_element(values.begin(), values.end());
  // Normalised over the whole vocabulary, not only the k tokens kept, so the log-probability
  // returned does not depend on topK.
  const double normalizer = logNormalizer(values, maximum);

  const auto k = static_cast<std::size_t>(
      std::clamp<std::int64_t>(decodingOptions.topK, 1, static_cast<std::int64_t>(values.size())));
  std::vector<std::int64_t> order(values.size());
  std::iota(order.begin(), order.end(), 0);
  // Only the first k places need sorting. Breaking ties by index makes the order of equal logits
  // well defined, so the lower index is kept when a tie straddles the cut.
  std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(k), order.end(),
                    [&](std::int64_t a, std::int64_t b) {
                      return values[a] > values[b] || (values[a] == values[b] && a < b);
                    });
  std::vector<float> best(k);
  float sum = 0;
  for (std::size_t i = 0; i < k; ++i) {
    best[i] = static_cast<float>(std::exp(static_cast<double>(values[order[i]]) - normalizer));
    sum += best[i];
  }
  // The kept probabilities may add up to less than 1, so the draw is scaled to their sum instead
  // of dividing each one. With 0.5 and 0.3 kept, a draw of 0.6 out of 0.8 passes the first and
  // picks the second. A sum that is zero or NaN skips the draw.
  const float threshold = sum > 0 ? uniformBelow(sum) : 0.0f;
  // Index 0, the most probable token, stands when no running total exceeds the threshold, as when
  // rounding puts the draw at the sum itself.
  std::size_t chosen = 0;
  float running = 0;
  for (std::size_t i = 0; i < k; ++i) {
    running += best[i];
    if (running > threshold) {
      chosen = i;
      break;
    }
  }
  // The loop chose a rank among the sorted candidates; order turns it back into a token id.
  const std::int64_t token = order[chosen];
  return {token, static_cast<float>(static_cast<double>(values[token]) - normalizer)};
}

SamplingResult GreedyTokenSampler::update(const std::vector<std::int64_t>& tokens,
                                          const platform::MultiArray& logits,
                                          const std::vector<float>& logProbs) {
  const auto [token, logProb] = sample(logits);
  SamplingResult result{tokens, logProbs, token == eotToken};
  result.tokens.push_back(token);
  result.logProbs.push_back(logProb);
  return result;
}

SamplingResult GreedyTokenSampler::finalize(const std::vector<std::int64_t>& tokens,
                                            const std::vector<float>& logProbs) {
  SamplingResult result{tokens, logProbs, true};
  // The empty test must come first, since back() on an empty vector is undefined. Lists that
  // update has already completed pass through without a second end token, and each token added
  // brings a log-probability, so the two lists grow together.
  if (tokens.empty() || tokens.back() != eotToken) {
    result.tokens.push_back(eotToken);
    result.logProbs.push_back(0.0f);
  }
  return result;
}

}  // namespace susurra
