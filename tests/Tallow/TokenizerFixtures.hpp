// Hand-written tokenizer fixtures: a Whisper-style byte-level BPE tokenizer (the 256-symbol
// alphabet as ids 0-255, seven merges, six special tokens) and helpers to turn JSON text
// into Config values and write tokenizer folders.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "Tallow/config/Config.hpp"
#include "Tallow/tokenizers/ByteLevelAlphabet.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace tallow::fixtures {

inline Config config(const std::string& json) { return Config::fromJsonTree(nlohmann::json::parse(json)); }

// Ids: byte b is id b (its byte-level character), then the merge results 256-262:
// he, Ġt, Ġthe, ll, ell, Hell, Hello; then the added tokens 263-268.
inline nlohmann::json whisperTokenizerData() {
  nlohmann::json vocab = nlohmann::json::object();
  for (int byte = 0; byte < 256; ++byte) vocab[byte_level::byteEncoder()[byte]] = byte;
  const char* merged[] = {"he", "\xC4\xA0t", "\xC4\xA0the", "ll", "ell", "Hell", "Hello"};
  for (int i = 0; i < 7; ++i) vocab[merged[i]] = 256 + i;
  nlohmann::json added = nlohmann::json::array();
  const char* special[] = {"<|endoftext|>",  "<|startoftranscript|>", "<|en|>",
                           "<|transcribe|>", "<|notimestamps|>",      "<|0.00|>"};
  for (int i = 0; i < 6; ++i)
    added.push_back({{"id", 263 + i},
                     {"content", special[i]},
                     {"special", true},
                     {"lstrip", false},
                     {"rstrip", false},
                     {"normalized", false}});
  return {
      {"version", "1.0"},
      {"added_tokens", added},
      {"normalizer", nullptr},
      {"pre_tokenizer", {{"type", "ByteLevel"}, {"add_prefix_space", false}, {"trim_offsets", true}}},
      {"post_processor",
       {{"type", "TemplateProcessing"},
        {"single",
         {{{"SpecialToken", {{"id", "<|startoftranscript|>"}, {"type_id", 0}}}},
          {{"SpecialToken", {{"id", "<|notimestamps|>"}, {"type_id", 0}}}},
          {{"Sequence", {{"id", "A"}, {"type_id", 0}}}},
          {{"SpecialToken", {{"id", "<|endoftext|>"}, {"type_id", 0}}}}}},
        {"pair",
         {{{"Sequence", {{"id", "A"}, {"type_id", 0}}}}, {{"Sequence", {{"id", "B"}, {"type_id", 1}}}}}}}},
      {"decoder", {{"type", "ByteLevel"}}},
      // One merge in the newer pair form, the others as "a b" strings.
      {"model",
       {{"type", "BPE"},
        {"vocab", vocab},
        {"merges", {"h e", "\xC4\xA0 t", {"\xC4\xA0t", "he"}, "l l", "e ll", "H ell", "Hell o"}}}},
  };
}

inline nlohmann::json whisperTokenizerConfig(bool cleanUp = true) {
  return {{"tokenizer_class", "WhisperTokenizer"},
          {"clean_up_tokenization_spaces", cleanUp},
          {"unk_token", "<|endoftext|>"},
          {"bos_token", "<|endoftext|>"},
          {"eos_token", "<|endoftext|>"}};
}

inline void writeFolder(const std::filesystem::path& folder, const nlohmann::json& config,
                        const nlohmann::json& data) {
  testing_support::writeFile(folder / "tokenizer_config.json", config.dump(2));
  testing_support::writeFile(folder / "tokenizer.json", data.dump(2));
}

}  // namespace tallow::fixtures
