// Models for the grapheme-to-phoneme tests: scripted encoder-decoder pairs that record
// what they were given, and tiny TorchScript pairs whose decoder copies the encoder input.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Rivulet/tts/common/G2PModelLoading.hpp"
#include "platform/ml/FeatureProvider.hpp"

namespace rivulet::testing {

// Writes `vocabulary` (when not empty) and empty model folders for the English or the
// multilingual pair into `folder`; its loader answers with models whose decoder emits the
// scripted ids one per step (the last id repeated once the script runs out).
class ScriptedG2P {
 public:
  ScriptedG2P(const std::filesystem::path& folder, const std::string& vocabulary,
              std::vector<std::int64_t> script, bool multilingual = false);

  G2PModelLoader loader() const;
  std::vector<platform::MultiArray> encoderInputs() const;
  std::vector<platform::FeatureDictionary> decoderCalls() const;

 private:
  struct Record;
  std::shared_ptr<Record> record_;
  bool multilingual_;
};

// G2PEncoder/G2PDecoder with "g2p_vocab.json" (a=4 æ, b=5 b, c=6 k) in `folder`.
void writeCopyingG2PModels(const std::filesystem::path& folder);
// MultilingualG2PEncoder/Decoder in `folder`: the decoder emits the input bytes after the
// language tag, then the end id.
void writeCopyingMultilingualG2PModels(const std::filesystem::path& folder);

}  // namespace rivulet::testing
