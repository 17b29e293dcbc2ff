/*
 * Turns each failure kind into an exception whose text starts with a fixed prefix. The static
 * factories pair kind and prefix and go through the private constructor, so callers supply just
 * the message.
 */
#include "Rivulet/asr/cohere/CohereAsrError.hpp"

#include <utility>

namespace rivulet {

// The base is initialised before the members, so the full text is joined while message is still
// intact, before the move.
CohereAsrError::CohereAsrError(Kind kind, const std::string& prefix, std::string message)
    : Error(prefix + message), kind_(kind), message_(std::move(message)) {}

CohereAsrError CohereAsrError::modelNotFound(const std::string& message) {
  return {Kind::modelNotFound, "Model not found: ", message};
}
CohereAsrError CohereAsrError::encodingFailed(const std::string& message) {
  return {Kind::encodingFailed, "Encoding failed: ", message};
}
CohereAsrError CohereAsrError::decodingFailed(const std::string& message) {
  return {Kind::decodingFailed, "Decoding failed: ", message};
}
CohereAsrError CohereAsrError::invalidInput(const std::string& message) {
  return {Kind::invalidInput, "Invalid input: ", message};
}
CohereAsrError CohereAsrError::generationFailed(const std::string& message) {
  return {Kind::generationFailed, "Generation failed: ", message};
}

}  // namespace rivulet
