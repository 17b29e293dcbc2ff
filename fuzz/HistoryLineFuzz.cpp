// One line of the history file.
#include <cstddef>
#include <cstdint>

#include "Quedra/stores/HistoryEntry.hpp"
#include "fuzz/RoundTrip.hpp"

// Feeds the input to the history decoder and passes if nothing decodes; a decoded entry must
// encode to a line that decodes equal, unless encoding throws quedra::Error.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using quedra::HistoryEntry;
  if (const auto entry = HistoryEntry::decode(quedra::fuzz::bytes(data, size))) {
    quedra::fuzz::requireRoundTrip(
        *entry, [](const HistoryEntry& e) { return e.encode(); },
        [](std::string_view line) { return HistoryEntry::decode(line); }, "history line round trip");
  }
  return 0;
}
