/*
 * Feeds the whole input to zlib's inflate and collects the output through a 64 KiB buffer until
 * the stream ends, fails or stops making progress. The result is a success only if the final block
 * was reached and no input is left behind it.
 */
#include "Rivulet/tts/luxtts/detail/RawDeflate.hpp"

#include <zlib.h>

#include <array>

namespace rivulet::luxtts_detail {

std::variant<std::string, InflateFailure> inflateRaw(std::string_view compressed) {
  z_stream stream{};
  // Negative window bits: a bare DEFLATE stream without header or checksum.
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return InflateFailure{"inflate cannot start"};
  // zlib declares the input pointer as non-const unless told otherwise, but inflate only reads
  // from it.
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  stream.avail_in = static_cast<uInt>(compressed.size());
  std::string out;
  std::array<char, 1 << 16> buffer{};
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
    stream.avail_out = static_cast<uInt>(buffer.size());
    status = inflate(&stream, Z_NO_FLUSH);
    // What inflate left free in the buffer is subtracted, so a partly filled last round adds just
    // its own bytes.
    out.append(buffer.data(), buffer.size() - stream.avail_out);
    // No input left and no progress: the stream stops before its final block.
    if (status == Z_BUF_ERROR || (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0)) {
      status = Z_BUF_ERROR;
      break;
    }
  }
  // The message and the count of unread bytes are taken before inflateEnd releases the stream's
  // state.
  const std::string message = stream.msg ? stream.msg : "";
  const uInt trailing = stream.avail_in;
  inflateEnd(&stream);
  if (status == Z_STREAM_END) {
    if (trailing != 0) return InflateFailure{"bytes after the end of the stream"};
    return out;
  }
  if (status == Z_BUF_ERROR) return InflateFailure{"the stream is truncated"};
  return InflateFailure{message.empty() ? "inflate error " + std::to_string(status) : message};
}

}  // namespace rivulet::luxtts_detail
