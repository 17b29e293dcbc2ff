/*
 * Extracts the format fields of a WAV file so that checks can compare them. The read method loads
 * the file and hands its bytes to parse, which checks the RIFF/WAVE marks, walks the chunks to
 * "fmt " and decodes its fields at fixed offsets.
 */
#include "Quedra/selftest/harness/WavHeader.hpp"

#include "Quedra/selftest/harness/SelfTestFailure.hpp"
#include "platform/core/Files.hpp"

namespace quedra::selftest {
namespace {

// Little-endian, as RIFF stores every number.
std::uint32_t number(std::string_view bytes, std::size_t at, int width) {
  std::uint32_t value = 0;
  // Starts at the highest byte: 0x44 0xAC gives 0xAC44, or 44100. The cast keeps bytes from 0x80
  // up from turning negative.
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// The format chunk's fields end with the bits per sample at offsets 22 and 23.
constexpr std::size_t kFormatFieldsSize = 24;

}  // namespace

WavHeader WavHeader::parse(std::string_view bytes) {
  if (bytes.size() < 13 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE")
    throw SelfTestFailure("The file is RIFF/WAVE");
  // 64 bits: a chunk size near 4 GiB cannot wrap the offset around.
  std::uint64_t offset = 12;
  while (true) {
    // A chunk's name and size take eight bytes, which must be present before they are read.
    if (offset + 8 > bytes.size()) throw SelfTestFailure("The WAV has no fmt chunk");
    const std::uint64_t size = number(bytes, offset + 4, 4);
    if (bytes.substr(offset, 4) == "fmt ") break;
    // Chunks are padded to an even length: one of size 5 at offset 12 puts the next at 12 + 8 + 5
    // + 1 = 26.
    offset += 8 + size + size % 2;
  }
  if (offset + kFormatFieldsSize > bytes.size()) throw SelfTestFailure("The WAV's fmt chunk is cut short");
  WavHeader header;
  header.formatTag = static_cast<std::uint16_t>(number(bytes, offset + 8, 2));
  header.channels = static_cast<std::uint16_t>(number(bytes, offset + 10, 2));
  header.sampleRate = number(bytes, offset + 12, 4);
  header.bitsPerSample = static_cast<std::uint16_t>(number(bytes, offset + 22, 2));
  return header;
}

WavHeader WavHeader::read(const std::filesystem::path& file) {
  const auto bytes = platform::files::read(file);
  if (!bytes) throw SelfTestFailure("The WAV file must exist" + got(file.string()));
  return parse(*bytes);
}

std::string WavHeader::text() const {
  return "WAVHeader(formatTag: " + std::to_string(formatTag) + ", channels: " + std::to_string(channels) +
         ", sampleRate: " + std::to_string(sampleRate) + ", bitsPerSample: " + std::to_string(bitsPerSample) +
         ")";
}

}  // namespace quedra::selftest
