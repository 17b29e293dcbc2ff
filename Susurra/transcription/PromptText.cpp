/*
 * Writes the list through one string stream, with a comma before each id but the first, so an
 * empty prompt gives "[]".
 */
#include "Susurra/transcription/PromptText.hpp"

#include <sstream>

namespace susurra {

std::string promptText(const std::vector<std::int64_t>& prompt, const WhisperTokenizer& tokenizer) {
  std::ostringstream out;
  out << "[";
  for (std::size_t i = 0; i < prompt.size(); ++i) {
    out << (i ? ", " : "") << "\"" << tokenizer.convertIdToToken(prompt[i]).value_or("") << "\"";
  }
  out << "]";
  return out.str();
}

}  // namespace susurra
