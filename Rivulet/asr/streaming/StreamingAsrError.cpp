/*
 * Builds each error's kind and message together, so the two cannot disagree.
 */
#include "Rivulet/asr/streaming/StreamingAsrError.hpp"

namespace rivulet {

StreamingAsrError StreamingAsrError::unreadableFile(const std::string& file) {
  // The braced return calls the private constructor, which these static members may use; code
  // outside the class has to go through one of them.
  return {Kind::unreadableFile, "Cannot read " + file};
}

StreamingAsrError StreamingAsrError::invalidVocabulary(const std::string& file, const std::string& reason) {
  return {Kind::invalidVocabulary, "Invalid vocabulary " + file + ": " + reason};
}

StreamingAsrError StreamingAsrError::invalidMetadata(const std::string& file, const std::string& reason) {
  return {Kind::invalidMetadata, "Invalid metadata " + file + ": " + reason};
}

StreamingAsrError StreamingAsrError::notBuiltYet(const std::string& engine) {
  return {Kind::notBuiltYet, engine + " is not built yet"};
}

}  // namespace rivulet
