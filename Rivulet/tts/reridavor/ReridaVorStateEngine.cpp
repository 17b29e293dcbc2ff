/*
 * Moves voice snapshots in and out of a model state and runs the predictions that read and advance
 * it. A stored voice becomes a half-precision snapshot through fp16Snapshot, reset copies it into
 * the state, prefill feeds conditioning in batches, and generateFrame then produces one latent per
 * call. Both models are handed the same state object and position_ goes in with each prediction,
 * so buffers and position have to change together. The public operations that touch either one
 * take the mutex, while writeBuffer and readBuffer expect it to be held already.
 */
#include "Rivulet/tts/reridavor/ReridaVorStateEngine.hpp"

#include <algorithm>
#include <cstring>

#include "Rivulet/tts/reridavor/ReridaVORError.hpp"
#include "Rivulet/tts/reridavor/ReridaVorConstants.hpp"
#include "Rivulet/tts/reridavor/detail/ReridaVorArrays.hpp"
#include "platform/ml/Float16.hpp"

namespace rivulet {
namespace {

using platform::MultiArray;
using platform::MultiArrayDataType;
// Values per position. kBufferValues in the header multiplies by its own literal 1024, so the two
// have to change together, or fp16Snapshot would size its blocks and its buffers differently.
constexpr std::int64_t kWidth = 1024;
constexpr std::int64_t kBatch = 256;

std::string keyName(int layer) { return "k_cache" + std::to_string(layer); }
std::string valueName(int layer) { return "v_cache" + std::to_string(layer); }

// Has to run before a buffer's data pointer is used as std::uint16_t: the type check justifies
// that cast, and the count check keeps the copy within both sides.
void checkLayout(const MultiArray& buffer, const std::string& name, std::int64_t expected) {
  if (buffer.dataType() != MultiArrayDataType::float16) {
    throw ReridaVorStateEngine::StateError::unsupportedStateLayout(name);
  }
  if (buffer.count() != expected) {
    throw ReridaVorStateEngine::StateError::stateBufferMismatch(name, expected, buffer.count());
  }
}

MultiArray scalar(float value) { return detail::floatArray({1}, std::span<const float>(&value, 1)); }

// The first element of a model output as a float, by its element type.
float firstValue(const MultiArray& array, const std::string& what) {
  return detail::readFloats(array, 1, what)[0];
}

void toHalf(std::span<const float> values, std::uint16_t* out) {
  for (std::size_t i = 0; i < values.size(); ++i) out[i] = platform::Float16::fromFloat(values[i]).bits;
}

}  // namespace

ReridaVorStateEngine::StateError::StateError(Kind kind, const std::string& message, std::string name,
                                             std::int64_t expected, std::int64_t actual)
    : rivulet::Error(message), kind_(kind), name_(std::move(name)), expected_(expected), actual_(actual) {}

ReridaVorStateEngine::StateError ReridaVorStateEngine::StateError::stateBufferMismatch(
    const std::string& name, std::int64_t expected, std::int64_t actual) {
  return {Kind::stateBufferMismatch,
          "State buffer " + name + " holds " + std::to_string(actual) + " elements, expected " +
              std::to_string(expected),
          name, expected, actual};
}

ReridaVorStateEngine::StateError ReridaVorStateEngine::StateError::unsupportedStateLayout(
    const std::string& name) {
  return {Kind::unsupportedStateLayout, "State buffer " + name + " is not half precision", name};
}

ReridaVorStateEngine::StateError ReridaVorStateEngine::StateError::missingOutput(const std::string& name) {
  return {Kind::missingOutput, "The generate function returned no " + name, name};
}

// makeState is called on models_, because the models parameter has been moved from by then. This
// relies on models_ being declared before state_, since members are initialised in declaration
// order.
ReridaVorStateEngine::ReridaVorStateEngine(ReridaVorStateModels models, int layers)
    : models_(std::move(models)), layers_(layers), state_(models_.generate->makeState()) {}

float ReridaVorStateEngine::position() const {
  platform::MutexLock lock(mutex_);
  return position_;
}

void ReridaVorStateEngine::writeBuffer(std::span<const std::uint16_t> values, const std::string& name) {
  const MultiArray buffer = state_->multiArray(name);
  checkLayout(buffer, name, static_cast<std::int64_t>(values.size()));
  auto* target = static_cast<std::uint16_t*>(buffer.dataPointer());
  if (buffer.isContiguous()) {
    std::memcpy(target, values.data(), values.size() * sizeof(std::uint16_t));
    return;
  }
  // In a buffer with gaps, logical element i need not sit at target[i], so each index goes through
  // storageOffset; one memcpy would put values into the padding.
  for (std::size_t i = 0; i < values.size(); ++i) {
    target[buffer.storageOffset(static_cast<std::int64_t>(i))] = values[i];
  }
}

std::vector<std::uint16_t> ReridaVorStateEngine::readBuffer(const std::string& name) const {
  const MultiArray buffer = state_->multiArray(name);
  // The buffer's own count is passed as the expected one, so only the element type can fail here.
  checkLayout(buffer, name, buffer.count());
  std::vector<std::uint16_t> values(static_cast<std::size_t>(buffer.count()));
  const auto* source = static_cast<const std::uint16_t*>(buffer.dataPointer());
  if (buffer.isContiguous()) {
    std::memcpy(values.data(), source, values.size() * sizeof(std::uint16_t));
    return values;
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    values[i] = source[buffer.storageOffset(static_cast<std::int64_t>(i))];
  }
  return values;
}

void ReridaVorStateEngine::reset(const Fp16Snapshot& snapshot) {
  const auto layers = static_cast<std::size_t>(layers_);
  // Checked before the first write, so a snapshot with too few layers changes nothing. Layers
  // beyond layers_ are ignored.
  if (snapshot.kBuffers.size() < layers || snapshot.vBuffers.size() < layers) {
    throw ReridaVORError::processingFailed(
        "state snapshot holds " +
        std::to_string(std::min(snapshot.kBuffers.size(), snapshot.vBuffers.size())) + " layers, expected " +
        std::to_string(layers_));
  }
  platform::MutexLock lock(mutex_);
  for (int i = 0; i < layers_; ++i) {
    writeBuffer(snapshot.kBuffers[static_cast<std::size_t>(i)], keyName(i));
    writeBuffer(snapshot.vBuffers[static_cast<std::size_t>(i)], valueName(i));
  }
  // Assigned last: a write that throws on a wrong size or type leaves the old position in place.
  position_ = snapshot.position;
}

void ReridaVorStateEngine::resetToZero() {
  const std::vector<std::uint16_t> zeros(static_cast<std::size_t>(kBufferValues), 0);
  platform::MutexLock lock(mutex_);
  for (int i = 0; i < layers_; ++i) {
    writeBuffer(zeros, keyName(i));
    writeBuffer(zeros, valueName(i));
  }
  position_ = 0.0F;
}

ReridaVorStateEngine::Fp16Snapshot ReridaVorStateEngine::captureSnapshot() const {
  // One lock spans the copies and the position, so no frame can be generated between two layers
  // and the snapshot describes a single moment.
  platform::MutexLock lock(mutex_);
  Fp16Snapshot snapshot;
  for (int i = 0; i < layers_; ++i) {
    snapshot.kBuffers.push_back(readBuffer(keyName(i)));
    snapshot.vBuffers.push_back(readBuffer(valueName(i)));
  }
  snapshot.position = position_;
  return snapshot;
}

void ReridaVorStateEngine::prefill(std::span<const float> flatConditioning, std::int64_t tokenCount) {
  if (tokenCount < 1) return;
  platform::MutexLock lock(mutex_);
  const auto available = static_cast<std::int64_t>(flatConditioning.size());
  for (std::int64_t start = 0; start < tokenCount;) {
    // The model input has a fixed size of 256 tokens, so the last call may be partly filled, and
    // valid_len says how many tokens count. For 300 tokens the calls carry 256 and then 44.
    const std::int64_t n = std::min(tokenCount - start, kBatch);
    // Clamping keeps subspan within the data when fewer floats arrive than tokenCount calls for.
    // With 300 tokens but only 270,000 floats, the second call starts at 262,144 and copies 7,856
    // of the 45,056 it has room for.
    const std::int64_t first = std::min(start * kWidth, available);
    const std::int64_t copied = std::min(available - first, n * kWidth);
    const platform::FeatureDictionary inputs{
        {"conditioning",
         detail::floatArray(
             {1, kBatch, kWidth},
             flatConditioning.subspan(static_cast<std::size_t>(first),
                                      static_cast<std::size_t>(std::max<std::int64_t>(copied, 0))))},
        {"valid_len", scalar(static_cast<float>(n))},
        {"position", scalar(position_)},
    };
    const auto outputs = models_.prefill->prediction(platform::DictionaryFeatureProvider(inputs), *state_);
    const auto next = outputs.featureValue("new_position");
    // The model's own position wins when it returns one; otherwise the real token count n is
    // added, not the padded 256. Updating inside the loop gives the next batch its start and keeps
    // the progress of finished batches if a later one throws.
    position_ = next ? firstValue(*next, "prefill new_position") : position_ + static_cast<float>(n);
    start += n;
  }
}

ReridaVorStateEngine::Frame ReridaVorStateEngine::generateFrame(std::span<const float> sequence,
                                                                std::span<const float> noise) {
  constexpr std::int64_t kDim = ReridaVorConstants::latentDim;
  constexpr auto kLatent = static_cast<std::size_t>(kDim);
  platform::MutexLock lock(mutex_);
  const platform::FeatureDictionary inputs{
      {"sequence", detail::floatArray({1, 1, kDim}, sequence.first(std::min(kLatent, sequence.size())))},
      {"latent_init", detail::floatArray({1, kDim}, noise.first(std::min(kLatent, noise.size())))},
      {"position", scalar(position_)},
  };
  const auto outputs = models_.generate->prediction(platform::DictionaryFeatureProvider(inputs), *state_);
  const auto latent = outputs.featureValue("latent_final");
  if (!latent) throw StateError::missingOutput("latent_final");
  const auto eos = outputs.featureValue("is_eos");
  if (!eos) throw StateError::missingOutput("is_eos");
  Frame frame{detail::readFloats(*latent, kLatent, "generate latent_final"),
              firstValue(*eos, "generate is_eos")};
  // Comes after both outputs have been found and read, since those steps can throw and the
  // position must then stay put.
  position_ += 1.0F;
  return frame;
}

// Builds full-size buffers that reset can write unchanged. With cacheSeqLen 100, block is 102,400
// and a layer's cache must hold 204,800 floats: the first half becomes keys, the second values,
// and the remaining 421,888 entries of each buffer stay zero.
ReridaVorStateEngine::Fp16Snapshot ReridaVorStateEngine::fp16Snapshot(
    const ReridaVorVoiceCacheSnapshot& voice, int layers) {
  const auto count = static_cast<std::int64_t>(voice.layers.size());
  if (count != layers) {
    throw ReridaVORError::processingFailed("voice snapshot layer count " + std::to_string(count) +
                                           " != model layer count " + std::to_string(layers));
  }
  if (layers < 1) throw ReridaVORError::processingFailed("voice snapshot has no layers");
  const std::int64_t s = voice.cacheSeqLen;
  // Both bounds protect the arithmetic below: a negative length would wrap when cast to
  // std::size_t, and one above 512 would make toHalf write past the end of the buffers.
  if (s < 0 || s > kCapacity) {
    throw ReridaVORError::processingFailed("voice snapshot seqLen " + std::to_string(s) +
                                           " exceeds capacity " + std::to_string(kCapacity));
  }
  const auto block = static_cast<std::size_t>(s * kWidth);
  Fp16Snapshot snapshot;
  for (int i = 0; i < layers; ++i) {
    const std::vector<float>& cache = voice.layers[static_cast<std::size_t>(i)].cache;
    if (cache.size() != 2 * block) {
      throw ReridaVORError::processingFailed("voice snapshot layer " + std::to_string(i) + " has " +
                                             std::to_string(cache.size()) + " floats, expected " +
                                             std::to_string(2 * block));
    }
    std::vector<std::uint16_t> keys(static_cast<std::size_t>(kBufferValues), 0);
    std::vector<std::uint16_t> values(static_cast<std::size_t>(kBufferValues), 0);
    toHalf(std::span<const float>(cache).first(block), keys.data());
    toHalf(std::span<const float>(cache).subspan(block, block), values.data());
    snapshot.kBuffers.push_back(std::move(keys));
    snapshot.vBuffers.push_back(std::move(values));
  }
  snapshot.position = static_cast<float>(voice.layers[0].offset);
  return snapshot;
}

}  // namespace rivulet
