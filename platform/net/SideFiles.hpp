// The side files of a model folder (configuration, tokenizer, vocabulary, normalisation
// statistics) and the most bytes one of them may hold, so that a download refuses a
// gigabyte "config.json" however the hub lists it. The largest real one is a byte-level BPE
// tokenizer.json of about 11 MB. Free functions; thread-safe.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

inline constexpr std::int64_t kMaxSideFileBytes = std::int64_t{32} << 20;

// By the extension of the path's last component: .json, .txt, .yaml, .yml, .mvn, .model.
bool isSideFile(std::string_view path);

}  // namespace platform
