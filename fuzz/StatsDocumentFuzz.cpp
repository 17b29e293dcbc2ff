// The stats file.
#include <cstddef>
#include <cstdint>

#include "Quedra/stores/StatsDocument.hpp"
#include "fuzz/RoundTrip.hpp"

// Decodes the input as a stats document and, if that succeeds, passes it with its encoder and
// decoder to the round-trip check; undecodable input ends the run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using quedra::StatsDocument;
  if (const auto document = StatsDocument::decode(quedra::fuzz::bytes(data, size))) {
    quedra::fuzz::requireRoundTrip(
        *document, [](const StatsDocument& d) { return d.encode(); },
        [](std::string_view bytes) { return StatsDocument::decode(bytes); }, "stats document round trip");
  }
  return 0;
}
