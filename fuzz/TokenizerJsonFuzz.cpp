// tokenizer.json as the Whisper package loads it, then text through the tokenizer it
// builds: a file is refused with a Tallow error or gives a tokenizer that encodes and
// decodes any text. The model type the file names picks the tokenizer class, as a
// tokenizer_config.json beside it would.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Tallow/core/Error.hpp"
#include "Tallow/hub/ConfigurationText.hpp"
#include "Tallow/tokenizers/PreTrainedTokenizer.hpp"
#include "fuzz/FuzzSupport.hpp"

namespace {

const char* classFor(const std::string& modelType) {
  if (modelType == "WordPiece") return "BertTokenizer";
  if (modelType == "Unigram") return "XLMRobertaTokenizer";
  return "WhisperTokenizer";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(quedra::fuzz::bytes(data, size));
  try {
    const tallow::Config tokenizerData = tallow::configurationFromText(text, "tokenizer.json");
    const std::string modelType = tokenizerData.member("model").member("type").string().value_or("BPE");
    const tallow::Config tokenizerConfig =
        tallow::Config::dictionaryLiteral({{"tokenizer_class", classFor(modelType)}, {"unk_token", "<unk>"}});
    const tallow::PreTrainedTokenizer tokenizer(tokenizerConfig, tokenizerData, false);
    for (const char* sample : {"Hello world", "  héllo\tWORLD 123 ", "東京 👋 <|endoftext|>", "", "a\xFF"}) {
      const auto ids = tokenizer.encode(sample);
      static_cast<void>(tokenizer.decode(ids));
      static_cast<void>(tokenizer.decode(ids, true));
    }
  } catch (const tallow::Error&) {
    // Refused with a typed error: the answer to most inputs.
  }
  return 0;
}
