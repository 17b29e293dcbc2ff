// Reading a WAV file's format from its bytes: the chunk walk with its pad bytes, and each
// way a file can fail to be one.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Quedra/selftest/harness/SelfTestFailure.hpp"
#include "Quedra/selftest/harness/WavHeader.hpp"

namespace quedra::selftest {
namespace {

// Writes the low byte first, as WAV fields are stored: little(16000, 4) takes 0x3E80 apart into 80
// 3E 00 00. Bytes of the value beyond `width` are dropped without notice, and `width` must stay at
// 4 or less, since a 32-bit value may not be shifted by 32.
std::string little(std::uint32_t value, int width) {
  std::string bytes;
  for (int i = 0; i < width; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xff);
  return bytes;
}

// The size field counts the body alone, without the 8 bytes of id and size. No pad byte is added,
// so a caller with an odd body that puts another chunk behind it must append one itself.
std::string chunk(const std::string& id, const std::string& body) {
  return id + little(body.size(), 4) + body;
}

// For 1 channel at 16000 Hz and 16 bits the derived fields are 32000 bytes a second and 2 bytes a
// frame; the body is 16 bytes long.
std::string formatBody(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
  return little(tag, 2) + little(channels, 2) + little(rate, 4) + little(rate * channels * bits / 8, 4) +
         little(channels * bits / 8, 2) + little(bits, 2);
}

// The 4 counts the "WAVE" mark, which lies inside the RIFF size.
std::string riff(const std::string& chunks) {
  return "RIFF" + little(4 + chunks.size(), 4) + "WAVE" + chunks;
}

TEST(WavHeaderTest, FindsTheFormatChunkPastOthersAndTheirPadBytes) {
  const WavHeader capture{1, 1, 16000, 16};
  EXPECT_EQ(WavHeader::parse(riff(chunk("fmt ", formatBody(1, 1, 16000, 16)) + chunk("data", "\x01\x02"))),
            capture);
  // A 3-byte chunk is followed by its pad byte.
  EXPECT_EQ(WavHeader::parse(riff(chunk("LIST", "abc") + std::string(1, '\0') +
                                  chunk("fmt ", formatBody(3, 2, 48000, 32)))),
            (WavHeader{3, 2, 48000, 32}));
  EXPECT_EQ(capture.text(), "WAVHeader(formatTag: 1, channels: 1, sampleRate: 16000, bitsPerSample: 16)");
}

TEST(WavHeaderTest, RefusesWhatIsNoWavWithItsReason) {
  // The oversized chunk's body starts at byte 20: adding 0xfffffff0 in 32 bits would wrap round to
  // 4 and send the walk back into the file. The short format chunk keeps its 8-byte header, which
  // still promises 16 bytes, and only 12 bytes of body.
  const struct {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"12 bytes with both marks", "RIFF" + little(4, 4) + "WAVE", "The file is RIFF/WAVE"},
      {"another container", "RIFX" + little(5, 4) + "WAVE" + "x", "The file is RIFF/WAVE"},
      {"13 bytes with both marks", "RIFF" + little(5, 4) + "WAVE" + "x", "The WAV has no fmt chunk"},
      {"only a data chunk", riff(chunk("data", "abcd")), "The WAV has no fmt chunk"},
      {"a chunk size past the end", riff(chunk("data", "ab").substr(0, 4) + little(0xfffffff0u, 4) + "ab"),
       "The WAV has no fmt chunk"},
      {"a format chunk cut short", riff(chunk("fmt ", formatBody(1, 1, 16000, 16)).substr(0, 20)),
       "The WAV's fmt chunk is cut short"},
  };
  for (const auto& c : cases) {
    try {
      WavHeader::parse(c.bytes);
      ADD_FAILURE() << c.name << " was read";
    } catch (const SelfTestFailure& failure) {
      EXPECT_STREQ(failure.what(), c.message) << c.name;
    }
  }
}

}  // namespace
}  // namespace quedra::selftest
