// The metadata.json of a converted streaming recognizer, English or multilingual: the first
// byte picks the reader (and whether a chunk size is requested), the rest is the file. A file
// is refused with the package's error or gives a configuration the recognizer can run with.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "Rivulet/asr/streaming/NemotronStreamingConfig.hpp"
#include "Rivulet/asr/streaming/multilingual/NemotronMultilingualStreamingConfig.hpp"
#include "Rivulet/core/Error.hpp"
#include "fuzz/FuzzSupport.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static quedra::fuzz::ScratchFile scratch("metadata.json");
  const auto& path = scratch.write(quedra::fuzz::bytes(data + 1, size - 1));
  try {
    if ((data[0] & 1) == 0) {
      const std::optional<std::int64_t> chunkMs =
          (data[0] & 2) ? std::optional<std::int64_t>(560) : std::nullopt;
      const auto config = rivulet::NemotronStreamingConfig::fromFile(path, chunkMs);
      quedra::fuzz::require(config.chunkSamples() > 0 && config.firstChunkSamples() > 0,
                            "a configuration that reads has chunks");
    } else {
      static_cast<void>(rivulet::NemotronMultilingualStreamingConfig::fromFile(path));
    }
  } catch (const rivulet::Error&) {
  }
  return 0;
}
