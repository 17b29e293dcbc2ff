// Text with the synthesis front end's SSML subset: never fails, and every override names a
// word position in the text it returns, in order.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Rivulet/tts/common/SSMLProcessor.hpp"
#include "fuzz/FuzzSupport.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(quedra::fuzz::bytes(data, size));
  const auto result = rivulet::SSMLProcessor::process(text);
  const std::int64_t words = rivulet::SSMLProcessor::countWordsBeforeIndex(result.text, result.text.size());
  std::int64_t previous = 0;
  for (const auto& override : result.phoneticOverrides) {
    quedra::fuzz::require(override.wordIndex >= previous, "overrides come by word index");
    quedra::fuzz::require(override.wordIndex <= words, "an override's word lies in the text");
    previous = override.wordIndex;
  }
  for (std::size_t cut = 0; cut <= text.size(); cut += 1 + text.size() / 16)
    quedra::fuzz::require(rivulet::SSMLProcessor::countWordsBeforeIndex(text, cut) <=
                              rivulet::SSMLProcessor::countWordsBeforeIndex(text, text.size()) + 1,
                          "counting up to a point never outcounts the whole");
  return 0;
}
