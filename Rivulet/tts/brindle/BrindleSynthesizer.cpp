/*
 * Runs two models in sequence with a sampling step between them. The encoder's output is checked
 * and copied into plain float vectors, the log durations become whole frame counts, and their sum
 * selects the bucket. Each id's mean and deviation are then repeated over its frames with fresh
 * noise, and the second model renders that latent. The bucket can be chosen only after the encoder
 * has run, because the length is not known earlier.
 */
#include "Rivulet/tts/brindle/BrindleSynthesizer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Rivulet/tts/brindle/BrindleConstants.hpp"
#include "Rivulet/tts/brindle/BrindleError.hpp"
#include "Rivulet/tts/brindle/BrindleModelStore.hpp"
#include "Rivulet/tts/brindle/detail/BrindleNoise.hpp"
#include "platform/ml/FeatureProvider.hpp"

namespace rivulet {

namespace {

using platform::MultiArray;
using platform::MultiArrayDataType;

constexpr int kTokens = BrindleConstants::encoderTokens;

// Turns a standard exception from either model into predictionFailed, so callers meet one error
// type for both.
platform::DictionaryFeatureProvider run(platform::Model& model, platform::FeatureDictionary inputs) {
  try {
    return model.prediction(platform::DictionaryFeatureProvider(std::move(inputs)));
  } catch (const std::exception& error) {
    throw BrindleError::predictionFailed(error.what());
  }
}

// The output's logical elements in row-major order, whatever its strides.
std::vector<float> readOutput(const platform::FeatureProvider& result, const std::string& name,
                              std::size_t minimumCount) {
  const auto value = result.featureValue(name);
  if (!value) throw BrindleError::predictionFailed("missing output '" + name + "'");
  const auto type = value->dataType();
  // Checked before the conversion below, so an integer output is an error instead of being
  // silently turned into floats.
  if (type != MultiArrayDataType::float16 && type != MultiArrayDataType::float32 &&
      type != MultiArrayDataType::float64)
    throw BrindleError::predictionFailed("unsupported dtype for '" + name + "'");
  const auto dense = value->copy(MultiArrayDataType::float32);
  std::vector<float> values(static_cast<std::size_t>(dense.count()));
  if (!values.empty()) std::memcpy(values.data(), dense.dataPointer(), values.size() * sizeof(float));
  if (values.size() < minimumCount)
    throw BrindleError::predictionFailed("output '" + name + "' holds " + std::to_string(values.size()) +
                                         " values, expected " + std::to_string(minimumCount));
  return values;
}

// A log duration of 1.0 is e, about 2.72 frames: 3 at speed 1, and 2 at speed 2 (1.36 rounded up).
// Rounding up gives even a very short id one frame, unless the exponential underflows to 0. A
// speed of 0 makes the scale infinite and ends in the not-finite error.
std::vector<long> durationsOf(const std::vector<float>& logw, std::size_t count, float speed) {
  const float scale = 1.0f / speed;
  std::vector<long> durations(count);
  for (std::size_t i = 0; i < count; ++i) {
    const float frames = std::ceil(scale * std::exp(logw[i]));
    if (!std::isfinite(frames)) throw BrindleError::inputProcessingFailed("predicted duration is not finite");
    // Anything past the largest bucket is an overflow however large it is.
    durations[i] = frames <= 0.0f ? 0 : static_cast<long>(std::min(frames, 1.0e9f));
  }
  return durations;
}

void fadeAndClamp(std::vector<float>& audio) {
  const std::size_t length = audio.size();
  // At 24 kHz, 5 ms is 120 samples, with gain 0 at the outermost sample and 0.5 at the 60th step
  // inward. Half the length is the limit, so the two ramps never overlap; with one sample or none
  // the fade is 0 and the division below is not reached.
  const std::size_t fade = std::min<std::size_t>(
      static_cast<std::size_t>(BrindleConstants::sampleRate * BrindleConstants::edgeFadeMs / 1000.0),
      length / 2);
  for (std::size_t j = 0; j < fade; ++j) {
    const float gain = static_cast<float>(j) / static_cast<float>(fade);
    audio[j] *= gain;
    audio[length - 1 - j] *= gain;
  }
  // A NaN is silence, not a full-scale click.
  for (auto& sample : audio) sample = std::isnan(sample) ? 0.0f : std::clamp(sample, -1.0f, 1.0f);
}

}  // namespace

BrindleSynthesizer::BrindleSynthesizer(std::shared_ptr<BrindleModelStore> store, BrindleVariant variant)
    : store_(std::move(store)), variant_(variant) {}

std::vector<float> BrindleSynthesizer::synthesize(const std::vector<std::int32_t>& tokens, float noiseScale,
                                                  float speed, std::uint64_t noiseSeed) const {
  const std::size_t n = tokens.size();
  // Must precede the copies below, which write n entries into arrays of kTokens.
  if (n == 0 || n > static_cast<std::size_t>(kTokens))
    throw BrindleError::inputProcessingFailed("token count " + std::to_string(n) + " out of range (1..." +
                                              std::to_string(kTokens) + ")");
  MultiArray ids({1, kTokens}, MultiArrayDataType::int32);
  MultiArray mask({1, 1, kTokens}, MultiArrayDataType::float32);
  std::copy(tokens.begin(), tokens.end(), ids.data<std::int32_t>());
  std::fill_n(mask.data<float>(), n, 1.0f);

  const auto encoder = store_->encoder();
  const auto encoded = run(*encoder, {{"tokens", ids}, {"x_mask", mask}});
  const int channels = BrindleConstants::interChannels(variant_);
  // The priors are laid out channel by channel with kTokens columns, so the full size is required
  // even for a short piece; of logw only the first n values are read.
  const auto priorSize = static_cast<std::size_t>(channels) * kTokens;
  const auto means = readOutput(encoded, "m_p", priorSize);
  const auto logDeviations = readOutput(encoded, "logs_p", priorSize);
  const auto logw = readOutput(encoded, "logw", n);

  const auto durations = durationsOf(logw, n, speed);
  long total = 0;
  // At most 512 durations of up to 1e9 each add up to 5.12e11, far inside a 64-bit long.
  for (const long d : durations) total = std::min<long>(total + d, 1L << 40);
  if (total < 1) throw BrindleError::inputProcessingFailed("predicted zero total duration");
  if (total > BrindleConstants::maxFrames)
    throw BrindleError::durationOverflow(total, BrindleConstants::maxFrames);
  // The bucket is at least total, which keeps the mask fill and the latent writes below within
  // their arrays.
  const auto [model, bucket] = store_->synthesizer(total);

  MultiArray latent({1, channels, bucket}, MultiArrayDataType::float32);
  MultiArray frameMask({1, 1, bucket}, MultiArrayDataType::float32);
  float* z = latent.data<float>();
  std::fill_n(frameMask.data<float>(), total, 1.0f);
  // Noise is drawn frame by frame and, within a frame, channel by channel. Swapping the loops
  // would give other audio for the same seed.
  brindle_detail::BrindleNoise noise(noiseSeed);
  // Runs on across ids: durations 2, 0, 3 give frames 0 and 1 to the first id, none to the second,
  // and 2 to 4 to the third.
  long frame = 0;
  for (std::size_t i = 0; i < n; ++i) {
    for (long f = 0; f < durations[i]; ++f, ++frame) {
      for (int c = 0; c < channels; ++c) {
        const std::size_t prior = static_cast<std::size_t>(c) * kTokens + i;
        z[static_cast<std::size_t>(c) * bucket + frame] =
            means[prior] + noiseScale * noise.next() * std::exp(logDeviations[prior]);
      }
    }
  }

  const auto result = run(*model, {{"z_p", latent}, {"y_mask", frameMask}});
  // A minimum of 0 accepts any length, so audio shorter than predicted is returned as it is.
  auto audio = readOutput(result, "audio", 0);
  const auto kept = static_cast<std::size_t>(total) * BrindleConstants::hopLength;
  // Drops what the model rendered for the bucket's unused frames: 100 frames keep 25600 samples.
  // It must come before the fade, or the closing ramp would fall in the part cut off.
  if (audio.size() > kept) audio.resize(kept);
  fadeAndClamp(audio);
  return audio;
}

}  // namespace rivulet
