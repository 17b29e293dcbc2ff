// The stored vocabulary list.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Quedra/stores/VocabularyEntry.hpp"
#include "fuzz/RoundTrip.hpp"

// Decodes the input as a list of vocabulary entries and, if that succeeds, passes the list with
// its encoder and decoder to the round-trip check; input that does not decode passes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using quedra::VocabularyEntry;
  if (const auto list = VocabularyEntry::decodeList(quedra::fuzz::bytes(data, size))) {
    quedra::fuzz::requireRoundTrip(
        *list, [](const std::vector<VocabularyEntry>& l) { return VocabularyEntry::encodeList(l); },
        [](std::string_view bytes) { return VocabularyEntry::decodeList(bytes); },
        "vocabulary list round trip");
  }
  return 0;
}
