// The tokens of a decoder prompt as text, for the debug log. Stateless; thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Susurra/tokenizer/WhisperTokenizer.hpp"

namespace susurra {

// ["<token>", ...]: every id as the tokenizer spells it, an unknown one as "".
std::string promptText(const std::vector<std::int64_t>& prompt, const WhisperTokenizer& tokenizer);

}  // namespace susurra
