// Tiny Parakeet model sets for tests and benchmarks, written as compiled model folders.
//
// The audio-coded set makes whole transcriptions predictable: the preprocessor and encoder
// reduce each 1280-sample frame to its mean, and the joint reads that mean as a code: 0
// (silence) is a blank that moves one frame on, code k (a mean of k/64) is the k-th symbol
// with its token id, duration class and probability. The decoder ignores its input token
// except to echo it (element 0 of "decoder") and adds 1 to every element of its hidden
// state on each run, so tests can count its runs. `CodedAudio` writes the samples that say
// a sequence of symbols and records what the decoding must find.
//
// The joint does not look at the decoder, so a coded recording must end in silence (the
// end flush would otherwise keep re-reading the last symbol); CodedAudio always does.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Rivulet/asr/parakeet/AsrModels.hpp"
#include "platform/ml/MultiArray.hpp"

namespace testing_support::parakeet {

// The file names and numbers of one model version's set.
struct ModelSetLayout {
  std::string preprocessorFile = "Preprocessor.mlmodelc";
  std::optional<std::string> encoderFile = "Encoder.mlmodelc";  // absent: fused into the preprocessor
  std::string decoderFile = "Decoder.mlmodelc";
  std::string jointFile = "JointDecisionv3.mlmodelc";
  std::string vocabularyFile = "parakeet_vocab.json";
  std::int64_t blankId = 8192;
  std::int64_t encoderHiddenSize = 1024;
  std::int64_t decoderLayers = 2;

  static ModelSetLayout v3() { return {}; }
  static ModelSetLayout v2();
  static ModelSetLayout tdtCtc110m();
  static ModelSetLayout tdtJa();
};

struct CodedSymbol {
  std::int64_t tokenId = 0;
  std::string piece;               // as the vocabulary spells it ("▁word")
  std::int64_t durationClass = 1;  // frames the symbol occupies in the audio; at least 1
  float probability = 0.9f;
};

enum class Precision { float32, int8 };

class AudioCodedModelSet {
 public:
  static constexpr int kMaxSymbols = 63;
  static constexpr std::int64_t kSamplesPerFrame = 1280;

  explicit AudioCodedModelSet(std::vector<CodedSymbol> symbols, ModelSetLayout layout = ModelSetLayout::v3());

  // Writes every model of the layout and the vocabulary file into `folder` (created when
  // needed) and returns it. With Precision::int8 the encoder's linear layer is dynamically
  // quantized. Throws std::runtime_error when a model cannot be written.
  std::filesystem::path write(const std::filesystem::path& folder,
                              Precision precision = Precision::float32) const;

  // Writes only the vocabulary file into `folder`.
  void writeVocabulary(const std::filesystem::path& folder) const;

  const std::vector<CodedSymbol>& symbols() const { return symbols_; }
  const ModelSetLayout& layout() const { return layout_; }
  // The symbol of a token id; throws std::out_of_range for an unknown one.
  const CodedSymbol& symbol(std::int64_t tokenId) const;
  // The sample value (k/64) that says a symbol.
  float codeValue(std::int64_t tokenId) const;

 private:
  std::vector<CodedSymbol> symbols_;
  ModelSetLayout layout_;
};

// Samples that say symbols of a set, frame by frame, and the tokens they must decode to.
class CodedAudio {
 public:
  explicit CodedAudio(const AudioCodedModelSet& set) : set_(&set) {}

  CodedAudio& silence(std::int64_t frames);
  // The symbol's code over durationClass frames.
  CodedAudio& say(std::int64_t tokenId);
  CodedAudio& say(std::initializer_list<std::int64_t> tokenIds);

  // The samples with at least three frames of silence at the end.
  std::vector<float> samples() const;
  std::int64_t frames() const { return frames_; }

  const std::vector<std::int64_t>& expectedTokens() const { return tokens_; }
  const std::vector<std::int64_t>& expectedFrames() const { return starts_; }
  const std::vector<std::int64_t>& expectedDurations() const { return durations_; }

 private:
  const AudioCodedModelSet* set_;
  std::vector<float> samples_;
  std::int64_t frames_ = 0;
  std::vector<std::int64_t> tokens_;
  std::vector<std::int64_t> starts_;
  std::vector<std::int64_t> durations_;
};

// Loads the models and vocabulary a set's layout names from `folder`, as `version`, with
// `configuration` (the package default when absent).
// "one" to "four" with mixed durations and confidences: the live-preview suites' set.
AudioCodedModelSet fourNumberWords();

rivulet::AsrModels loadModelSet(const std::filesystem::path& folder, const ModelSetLayout& layout,
                                rivulet::AsrModelVersion version,
                                std::optional<platform::ModelConfiguration> configuration = std::nullopt);

// The counting decoder of the audio-coded set alone: "decoder" [1, 640, 1] echoes the
// token in element 0, "h_out" = "h_in" + 1, "c_out" = "c_in".
std::filesystem::path writeCountingDecoder(const std::filesystem::path& folder, std::int64_t layers = 2);

// A joint that answers the decoder's worked example on an encoder output whose frame t
// holds t in element 0 (see `frameIndexEncoderOutput`): blank for 2 frames at frame 0,
// tokens 17 then 23 with duration 0 at frame 2 (23 once 17 was fed), blank for 4 frames at
// frame 3, blank for 3 frames at frame 7, and a one-frame blank everywhere else. The last
// token fed is read from element 0 of "decoder_step". `withSteps` adds the joint's steps
// apart ("project" and "decide") that answer the same.
std::filesystem::path writeWorkedExampleJoint(const std::filesystem::path& folder,
                                              std::int64_t hiddenSize = 1024, std::int64_t blankId = 8192,
                                              bool withSteps = false);

// An encoder output [1, hiddenSize, frames] (or [1, frames, hiddenSize] when `timeMajor`)
// whose frame t holds t in hidden element 0 and zeros elsewhere.
platform::MultiArray frameIndexEncoderOutput(std::int64_t frames, std::int64_t hiddenSize = 1024,
                                             bool timeMajor = false);

}  // namespace testing_support::parakeet
