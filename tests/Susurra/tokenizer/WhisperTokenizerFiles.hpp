// A hand-made byte-level Whisper tokenizer for the tokenizer tests: every byte b is id b, no
// merges, then added special tokens from id 256 on (a language token below the end-of-text
// token, the end-of-text token, start, languages, tasks, no-speech, no-timestamps and two
// timestamps). Helpers write it to a folder and load it, optionally with the end-of-text
// token as the unknown token, so that every unknown text answers its id.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Tallow/tokenizers/ByteLevelAlphabet.hpp"
#include "Tallow/tokenizers/TokenizerWrapper.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace susurra::test {

inline const std::vector<std::pair<std::string, int>>& whisperAddedTokens() {
  static const std::vector<std::pair<std::string, int>> tokens = {
      {"<|fr|>", 256},          {"<|endoftext|>", 257}, {"<|startoftranscript|>", 258},
      {"<|en|>", 259},          {"<|ja|>", 260},        {"<|zh|>", 261},
      {"<|th|>", 262},          {"<|translate|>", 263}, {"<|transcribe|>", 264},
      {"<|startofprev|>", 265}, {"<|nospeech|>", 266},  {"<|notimestamps|>", 267},
      {"<|0.00|>", 268},        {"<|0.02|>", 269}};
  return tokens;
}

// The tokenizer files without the added tokens named in `left out`; the ids of the others
// stay as listed.
inline nlohmann::json whisperTokenizerJson(const std::set<std::string>& leftOut = {}) {
  nlohmann::json vocab = nlohmann::json::object();
  for (int byte = 0; byte < 256; ++byte) vocab[tallow::byte_level::byteEncoder()[byte]] = byte;
  nlohmann::json added = nlohmann::json::array();
  for (const auto& [content, id] : whisperAddedTokens()) {
    if (leftOut.contains(content)) continue;
    added.push_back({{"id", id},
                     {"content", content},
                     {"special", true},
                     {"lstrip", false},
                     {"rstrip", false},
                     {"normalized", false}});
  }
  return {{"version", "1.0"},
          {"added_tokens", added},
          {"normalizer", nullptr},
          {"pre_tokenizer", {{"type", "ByteLevel"}, {"add_prefix_space", false}, {"trim_offsets", true}}},
          {"post_processor", nullptr},
          {"decoder", {{"type", "ByteLevel"}}},
          {"model", {{"type", "BPE"}, {"vocab", vocab}, {"merges", nlohmann::json::array()}}}};
}

inline void writeWhisperTokenizer(const std::filesystem::path& folder,
                                  const std::set<std::string>& leftOut = {},
                                  bool unknownIsEndOfText = false) {
  nlohmann::json config = {{"tokenizer_class", "WhisperTokenizer"},
                           {"clean_up_tokenization_spaces", false},
                           {"bos_token", "<|endoftext|>"},
                           {"eos_token", "<|endoftext|>"}};
  if (unknownIsEndOfText) config["unk_token"] = "<|endoftext|>";
  testing_support::writeFile(folder / "tokenizer_config.json", config.dump(2));
  testing_support::writeFile(folder / "tokenizer.json", whisperTokenizerJson(leftOut).dump(2));
}

// A hub client that never reaches a network: its endpoint is a closed loopback port.
inline tallow::HubApiWrapper offlineHub(const std::filesystem::path& folder) {
  return tallow::HubApiWrapper(folder / "cache", std::string(), std::string("http://127.0.0.1:1"), false);
}

inline tallow::TokenizerWrapper loadWhisperTokenizer(const std::set<std::string>& leftOut = {},
                                                     bool unknownIsEndOfText = false) {
  testing_support::TemporaryDirectory folder;
  writeWhisperTokenizer(folder.path(), leftOut, unknownIsEndOfText);
  return tallow::auto_tokenizer_wrapper::fromModelFolder(folder.path(), offlineHub(folder.path()), true);
}

}  // namespace susurra::test
