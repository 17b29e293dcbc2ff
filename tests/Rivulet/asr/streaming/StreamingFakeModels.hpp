// Scripted models for the streaming recognizers' tests: small arrays, a model answering
// with a function, and a loader that hands out such models by file name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Rivulet/ml/FolderModelLoader.hpp"
#include "platform/audio/PcmBuffer.hpp"
#include "platform/ml/FeatureProvider.hpp"
#include "tests/support/ml/FakeModel.hpp"

namespace rivulet::streaming_test {

using Answer = std::function<platform::FeatureDictionary(const platform::FeatureProvider& input)>;

std::shared_ptr<testing_support::FakeModel> scripted(Answer answer,
                                                     platform::ModelDescription description = {});
// An encoder's description that says it takes a stream's last chunk at its true length.
platform::ModelDescription takingTheLastChunkAtTrueLength();

platform::MultiArray floats(std::vector<std::int64_t> shape, float value);
platform::MultiArray int32s(std::vector<std::int64_t> shape, std::int32_t value);
// [1, 1, 1, size] with 1 at `index`, 0 elsewhere.
platform::MultiArray oneHot(std::int64_t size, std::int64_t index);
// Element 0 of a named input.
double scalar(const platform::FeatureProvider& input, const std::string& name);

// Hands out the model registered under a file name ("decoder.mlmodelc"), and throws for
// any other; counts the loads.
class FakeModelFiles {
 public:
  void add(const std::string& file, std::shared_ptr<platform::Model> model) {
    models_[file] = std::move(model);
  }
  FolderModelLoader loader();
  int loads = 0;

 private:
  std::map<std::string, std::shared_ptr<platform::Model>> models_;
};

// Audio made of 80 ms segments, one per letter: 'H' a loud tone, 'L' a quiet one, '.'
// silence; the last segment cut to `lastLength` samples when given.
std::vector<float> segments(const std::string& pattern, std::size_t lastLength = 1280);

// The loudness class of mel columns [from, to) of a [1, M, W] log-mel array: 2 for the
// loud tone, 1 for the quiet one, 0 for silence, by the midpoints of the tones' levels.
int loudness(const platform::MultiArray& mel, std::int64_t from, std::int64_t to);
// The log-mel level above which a column holds one of the tones rather than silence.
float soundThreshold();

// The Nemotron layout's encoder description: `mel` of `melShape`, its length and caches of
// [1, 1, 2, 2] in (then `extraInputs`), two frames of one value and the caches out.
platform::ModelDescription nemotronEncoderDescription(
    std::vector<std::int64_t> melShape, std::vector<platform::FeatureDescription> extraInputs = {});
// Writes the Nemotron layout's decoder at `model`: the last token as both rows of its output,
// the cell state passed through and `hiddenOut` (a TorchScript expression) as its hidden state.
void writeNemotronDecoder(const std::filesystem::path& model, const std::string& hiddenOut);
// Writes the end-of-utterance and Unified layouts' decoder at `model`: the target token as
// its output, the [layers, 1, 640] hidden and cell states passed through.
void writeTokenEchoDecoder(const std::filesystem::path& model, std::int64_t layers);

// A mono 16 kHz float buffer of the samples.
platform::PcmBuffer pcm(std::span<const float> samples);

}  // namespace rivulet::streaming_test
