/*
 * Loads a Sortformer model, from a local path or through the hub, and runs it one chunk at a time.
 * Both loaders time their work and pass the model to the constructor, which allocates input arrays
 * of the fixed sizes the configuration gives. Each run overwrites those arrays, calls the model
 * and looks its outputs up by name and element type, trying alternative names before it throws.
 * The sizes recorded in the model's metadata can be read separately, without a run.
 */
#include "Rivulet/diarization/sortformer/SortformerModels.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/core/Cancellation.hpp"
#include "Rivulet/diarization/sortformer/SortformerError.hpp"
#include "Rivulet/diarization/sortformer/detail/SortformerCheckpoint.hpp"
#include "Rivulet/hub/ModelHub.hpp"
#include "Rivulet/ml/MLModelConfigurationUtils.hpp"
#include "Rivulet/models/ModelNamesSpeaker.hpp"
#include "platform/contract/ConverterContract.hpp"

namespace rivulet {
namespace {

using platform::MultiArray;
using platform::MultiArrayDataType;
namespace features = platform::contract::sortformer::features;
namespace metadataKeys = platform::contract::sortformer::metadata;

const AppLogger& sortformerModelsLogger() { return AppLogger::shared("SortformerModels"); }

// Fills the whole array: values beyond its size are cut off, and a shorter input is padded with
// zeros so nothing from the previous run remains. With room for 8 and 5 values given, 5 are copied
// and 3 zeroed.
void copyInto(const MultiArray& array, std::span<const float> values) {
  float* to = array.data<float>();
  const auto count = static_cast<std::size_t>(array.count());
  const auto n = std::min(count, values.size());
  std::copy_n(values.begin(), n, to);
  std::fill(to + n, to + count, 0.0f);
}

// Every scalar in row-major order, when the output is there in that element type.
std::optional<std::vector<float>> floats(const platform::FeatureProvider& output, std::string_view name,
                                         MultiArrayDataType type) {
  // A missing output and one of another element type both give nullopt, which lets the caller go
  // on to its next candidate.
  const auto array = output.featureValue(std::string(name));
  if (!array || array->dataType() != type) return std::nullopt;
  std::vector<float> values(static_cast<std::size_t>(array->count()));
  // Reading by index with a conversion serves float16 outputs as well, which could not be read
  // through a float pointer.
  for (std::int64_t i = 0; i < array->count(); ++i)
    values[static_cast<std::size_t>(i)] = static_cast<float>(array->value(i));
  return values;
}

// Absent unless the output is an int32 array with at least one element; further elements are
// ignored.
std::optional<int> firstInt(const platform::FeatureProvider& output, std::string_view name) {
  const auto array = output.featureValue(std::string(name));
  if (!array || array->dataType() != MultiArrayDataType::int32 || array->count() < 1) return std::nullopt;
  return static_cast<int>(array->value(0));
}

// Accepts one optional sign followed by digits and nothing else: "188" and "+188" give 188 and
// "-1" gives -1, while "188.0", " 188" and a lone "-" give nullopt.
std::optional<std::int64_t> strictInteger(const std::string& text) {
  std::string_view digits = text;
  const bool negative = !digits.empty() && digits.front() == '-';
  // from_chars does not take a leading plus, so the sign is removed here and applied at the end.
  // Only one is removed: "--5" leaves "-5", which the digit check then refuses.
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Digits too large for 64 bits are refused, not clamped. The magnitude is parsed without its
  // sign, so the lowest 64-bit value is refused too.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return negative ? -value : value;
}

}  // namespace

// The arrays get their shapes here and keep them for the object's life, so the configuration must
// be the one the model was exported for. The three length arrays hold a single int32 each.
SortformerModels::SortformerModels(const SortformerConfig& config, std::shared_ptr<platform::Model> main,
                                   double compilationSeconds)
    : main_(std::move(main)),
      compilationSeconds_(compilationSeconds),
      chunk_({1, config.chunkMelFrames(), SortformerConfig::melFeatures}, MultiArrayDataType::float32),
      chunkLength_({1}, MultiArrayDataType::int32),
      fifo_({1, config.fifoLen, SortformerConfig::preEncoderDims}, MultiArrayDataType::float32),
      fifoLength_({1}, MultiArrayDataType::int32),
      spkcache_({1, config.spkcacheLen, SortformerConfig::preEncoderDims}, MultiArrayDataType::float32),
      spkcacheLength_({1}, MultiArrayDataType::int32) {}

// The configuration does not affect the choice; both loaders use this when the caller names no
// compute units.
platform::ComputeUnits SortformerModels::recommendedComputeUnits(const SortformerConfig&) {
  return platform::ComputeUnits::all;
}

// Errors from the platform's loader pass through unchanged. The measured time covers that load,
// ends before the input arrays are allocated, and is handed to the constructor as the compilation
// time.
std::shared_ptr<SortformerModels> SortformerModels::load(const SortformerConfig& config,
                                                         const std::filesystem::path& path,
                                                         std::optional<platform::ComputeUnits> computeUnits) {
  sortformerModelsLogger().info("Loading Sortformer models from local paths (combined pipeline mode)");
  const auto start = std::chrono::steady_clock::now();
  platform::ModelConfiguration configuration;
  configuration.computeUnits = computeUnits.value_or(recommendedComputeUnits(config));
  auto main = platform::Model::load(path, configuration);
  sortformerModelsLogger().info("Loaded main Sortformer model (computeUnits=" +
                                std::to_string(static_cast<int>(configuration.computeUnits)) + ")");
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", seconds);
  sortformerModelsLogger().info(std::string("Models loaded in ") + text + "s");
  return std::make_shared<SortformerModels>(config, std::move(main), seconds);
}

// Maps the configuration to a bundle name, has the bundle installed and loaded under the models
// directory, and picks the model out of the result by that same name. A requested stop takes
// precedence over whatever error the transfer raised.
std::shared_ptr<SortformerModels> SortformerModels::loadFromHuggingFace(
    const SortformerConfig& config, const std::optional<std::filesystem::path>& modelsDirectory,
    std::optional<platform::ComputeUnits> computeUnits, const ProgressHandler& progressHandler,
    std::stop_token stop) {
  sortformerModelsLogger().info("Loading Sortformer models from HuggingFace...");
  const auto start = std::chrono::steady_clock::now();
  const auto directory = modelsDirectory.value_or(MLModelConfigurationUtils::defaultModelsDirectory());
  const auto bundle = ModelNames::Sortformer::bundle(config);
  // Refused before anything is fetched or written, since the bundle name is needed for each later
  // step.
  if (!bundle) throw SortformerError::modelLoadFailed("Unsupported Sortformer configuration");
  sortformerModelsLogger().info("Downloading Sortformer models from HuggingFace from bundle: " + *bundle +
                                "...");
  std::map<std::string, std::shared_ptr<platform::Model>> models;
  try {
    // Checked inside the try before any work starts, so a stop requested early does not begin an
    // installation.
    detail::throwIfCancelled(stop);
    // No hub repository holds these models in our format: the variant's release is fetched
    // and converted first; the hub's own set stays the fallback.
    if (config.precision == ModelNames::Sortformer::ModelPrecision::fp16)
      detail::installFromCheckpoint(ModelNames::Sortformer::release(*config.modelVariant()), *bundle,
                                    directory, progressHandler, stop);
    models = ModelHub::loadModels(Repo::sortformer, {*bundle}, directory,
                                  computeUnits.value_or(recommendedComputeUnits(config)), *bundle,
                                  DownloadConfig::defaults(), progressHandler, stop);
  } catch (...) {
    // A stop may surface as a transfer's error; the caller sees a cancellation.
    detail::throwIfCancelled(stop);
    // Without a stop request the original error goes on to the caller with its type intact.
    throw;
  }
  // An absent entry and a null model are both reported as a load failure, so the constructor below
  // is given a real model.
  const auto found = models.find(*bundle);
  if (found == models.end() || !found->second)
    throw SortformerError::modelLoadFailed("Failed to load Sortformer models from HuggingFace");
  // Counts from the start of the call, so any download and conversion are included, unlike the
  // figure from a local load.
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", seconds);
  sortformerModelsLogger().info(std::string("Sortformer models loaded from HuggingFace in ") + text + "s");
  return std::make_shared<SortformerModels>(config, found->second, seconds);
}

// Copies the inputs into the reused arrays, runs the model and returns its outputs as vectors of
// their own, so a result stays valid after the next call. Throws inferenceFailed when a required
// output is found under none of its names.
SortformerMainModelOutput SortformerModels::runMainModel(std::span<const float> chunk, int chunkLength,
                                                         std::span<const float> spkcache, int spkcacheLength,
                                                         std::span<const float> fifo, int fifoLength) {
  copyInto(chunk_, chunk);
  copyInto(fifo_, fifo);
  copyInto(spkcache_, spkcache);
  // The arrays keep a fixed shape, so these lengths are what tells the model where the real frames
  // end and the padding begins.
  chunkLength_.data<std::int32_t>()[0] = chunkLength;
  fifoLength_.data<std::int32_t>()[0] = fifoLength;
  spkcacheLength_.data<std::int32_t>()[0] = spkcacheLength;
  const platform::DictionaryFeatureProvider input({{std::string(features::chunk), chunk_},
                                                   {std::string(features::chunkLengths), chunkLength_},
                                                   {std::string(features::spkcache), spkcache_},
                                                   {std::string(features::spkcacheLengths), spkcacheLength_},
                                                   {std::string(features::fifo), fifo_},
                                                   {std::string(features::fifoLengths), fifoLength_}});
  const auto output = main_->prediction(input);

  SortformerMainModelOutput result;
  // The name ending in "out" is tried first and the other is the fallback; the chunk length and
  // the embeddings follow the same order.
  auto predictions = floats(output, features::speakerPredsOut, MultiArrayDataType::float32);
  if (!predictions) predictions = floats(output, features::speakerPreds, MultiArrayDataType::float32);
  if (!predictions) throw SortformerError::inferenceFailed("Missing speaker_preds or speaker_preds_out");
  auto length = firstInt(output, features::chunkEmbeddingLengthsOut);
  if (!length) length = firstInt(output, features::chunkEmbeddingLengths);
  if (!length)
    throw SortformerError::inferenceFailed(
        "Missing chunk_pre_encoder_lengths or chunk_pre_encoder_lengths_out");
  auto embeddings = floats(output, features::chunkEmbeddingsOut, MultiArrayDataType::float32);
  if (!embeddings) embeddings = floats(output, features::chunkEmbeddings, MultiArrayDataType::float32);
  // The last resort covers a model that emits its embeddings in half precision; floats() widens
  // them, so callers receive 32-bit values either way.
  if (!embeddings) embeddings = floats(output, features::chunkEmbeddingsOut, MultiArrayDataType::float16);
  if (!embeddings) throw SortformerError::inferenceFailed("Missing chunk_pre_encoder_embs_out");
  result.predictions = std::move(*predictions);
  result.chunkLength = *length;
  result.chunkEmbeddings = std::move(*embeddings);
  return result;
}

// All or nothing: one key that is missing or not a plain integer makes the whole result absent, so
// a caller never sees a mix of real sizes and defaults.
std::optional<SortformerEmbeddedConfig> SortformerModels::embeddedConfig() const {
  const auto& metadata = main_->modelDescription().metadata;
  std::int64_t values[5];
  // The order must match the field order of SortformerEmbeddedConfig, because the return statement
  // fills the struct by position; swapping two keys would swap two sizes without a compile error.
  const std::string_view keys[5] = {metadataKeys::chunkLen, metadataKeys::chunkLeftContext,
                                    metadataKeys::chunkRightContext, metadataKeys::fifoLen,
                                    metadataKeys::spkcacheLen};
  for (int i = 0; i < 5; ++i) {
    const auto it = metadata.find(std::string(keys[i]));
    if (it == metadata.end()) return std::nullopt;
    const auto value = strictInteger(it->second);
    if (!value) return std::nullopt;
    values[i] = *value;
  }
  return SortformerEmbeddedConfig{values[0], values[1], values[2], values[3], values[4]};
}

}  // namespace rivulet
