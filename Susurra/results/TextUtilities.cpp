/*
 * Measures how repetitive a token list or text is by compressing it in memory: the more
 * repetition, the higher the ratio. Both overloads reduce their input to bytes and share one
 * compression routine, which reports failure as infinity.
 */
#include "Susurra/results/TextUtilities.hpp"

#include <zlib.h>

#include <limits>
#include <string>

#include "Tallow/core/Logging.hpp"

namespace susurra::TextUtilities {
namespace {

float ratioOf(const unsigned char* bytes, std::size_t size) {
  z_stream stream{};
  // A negative window size asks for a raw DEFLATE stream without header or checksum.
  int status = deflateInit2(&stream, 5, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  if (status != Z_OK) {
    tallow::Logging::debug(std::string("Compression error: ") + zError(status));
    return std::numeric_limits<float>::infinity();
  }
  // deflateBound needs the initialised stream, and its upper bound lets a single Z_FINISH call
  // hold the whole output.
  std::string out(deflateBound(&stream, size), '\0');
  stream.next_in = const_cast<unsigned char*>(bytes);
  stream.avail_in = static_cast<uInt>(size);
  stream.next_out = reinterpret_cast<unsigned char*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  status = deflate(&stream, Z_FINISH);
  std::size_t compressed = stream.total_out;
  deflateEnd(&stream);
  if (status != Z_STREAM_END || compressed == 0) {
    tallow::Logging::debug(std::string("Compression error: ") + zError(status));
    return std::numeric_limits<float>::infinity();
  }
  // For example, 400 bytes that shrink to 100 give 4.
  return static_cast<float>(size) / static_cast<float>(compressed);
}

}  // namespace

float compressionRatio(const std::vector<std::int64_t>& tokens) {
  std::vector<unsigned char> bytes;
  bytes.reserve(tokens.size() * 4);
  for (std::int64_t token : tokens) {
    auto value = static_cast<std::uint32_t>(static_cast<std::int32_t>(token));
    // Lowest byte first on every platform: token 50257 (0xC451) becomes 51 C4 00 00.
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<unsigned char>(value >> shift));
  }
  // An empty list is not turned away: no input still yields a short stream, so the ratio is 0, not
  // infinity as for an empty text.
  return ratioOf(bytes.data(), bytes.size());
}

float compressionRatio(std::string_view text) {
  if (text.empty()) return std::numeric_limits<float>::infinity();
  return ratioOf(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

}  // namespace susurra::TextUtilities
