/*
 * Covers the host description that SystemInfo builds and logs, and the edit distance of
 * StringUtils. The parsing functions take file contents as strings, so fixed samples stand in for
 * the system files, while the summary and memory readings come from the running machine. The
 * logging test races several threads to show that the host line appears at most once.
 */
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "Rivulet/core/SystemInfo.hpp"
#include "Rivulet/text/StringUtils.hpp"
#include "tests/support/LogCapture.hpp"

namespace rivulet {
namespace {

TEST(SystemInfoTest, DescribesTheHostInOneLine) {
  const std::string summary = SystemInfo::summary();
  // regex_match must cover the whole string and "." does not match a newline, so this also proves
  // the summary is one line.
  EXPECT_TRUE(std::regex_match(
      summary, std::regex(".+, kernel .+, arch=.+, chip=.+, cores=\\d+/\\d+, mem=.+ [KMGTP]B")))
      << summary;
  EXPECT_FALSE(SystemInfo::isAppleSilicon);
  // A reading that is not available becomes 0 and fails the check.
  EXPECT_GT(SystemInfo::currentResidentMemoryBytes().value_or(0), 0u);
  EXPECT_GE(SystemInfo::peakResidentMemoryBytes().value_or(0),
            SystemInfo::currentResidentMemoryBytes().value_or(0));
}

TEST(SystemInfoTest, ReadsItsPartsFromTheSystemFiles) {
  // The "model name" line wins; without one the second argument is used, and without either the
  // result is "UnknownChip".
  EXPECT_EQ(SystemInfo::chipName("processor\t: 0\nmodel name\t: AMD EPYC 7B13\nflags\t: fpu\n"),
            "AMD EPYC 7B13");
  EXPECT_EQ(SystemInfo::chipName("processor : 0\nBogoMIPS : 108.00\n", "Raspberry Pi 4 Model B"),
            "Raspberry Pi 4 Model B");
  EXPECT_EQ(SystemInfo::chipName("processor : 0\n"), "UnknownChip");
  // PRETTY_NAME is preferred although NAME comes first, and the quotes are stripped.
  EXPECT_EQ(SystemInfo::distributionName(
                "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"),
            "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(SystemInfo::distributionName("NAME=Arch\n"), "Arch");
  EXPECT_EQ(SystemInfo::distributionName(""), "Linux");

  // Units step by 1024 and keep at most two decimals: 1572864 / 1048576 = 1.5, and 25136111616 /
  // 1073741824 is about 23.41.
  const std::pair<std::uint64_t, const char*> sizes[] = {{512, "512 bytes"},
                                                         {65536, "64 KB"},
                                                         {1572864, "1.5 MB"},
                                                         {34359738368ull, "32 GB"},
                                                         {25136111616ull, "23.41 GB"}};
  for (const auto& [bytes, text] : sizes) EXPECT_EQ(SystemInfo::formatMemory(bytes), text);
}

TEST(SystemInfoTest, LogsTheHostOncePerProcess) {
  testing_support::LogCapture log;
  std::vector<std::thread> loaders;
  for (int i = 0; i < 10; ++i)
    loaders.emplace_back([i] { SystemInfo::logOnce(AppLogger("Loader" + std::to_string(i))); });
  // Joined before the records are read, so no late line is missed.
  for (auto& loader : loaders) loader.join();
  SystemInfo::logOnce(AppLogger("LoaderAfter"));
  int lines = 0;
  for (const auto& record : log.records()) {
    // rfind with position 0 tests for a prefix without searching the rest.
    if (record.message.rfind("Host environment: ", 0) == 0) {
      ++lines;
      EXPECT_EQ(record.level, platform::LogLevel::info);
    }
  }
  // Another test of this process may have logged the line already; never twice.
  EXPECT_LE(lines, 1);
}

// A swap costs two edits and case matters. Characters are compared, not bytes: both spellings of é
// are equal despite their different lengths, and a skin tone changes one character.
TEST(StringUtilsTest, CountsEditsInUserPerceivedCharacters) {
  const std::tuple<const char*, const char*, std::int64_t> cases[] = {
      {"", "abc", 3},
      {"Saturday", "Sunday", 3},
      {"flaw", "lawn", 2},
      {"A", "a", 1},
      {"ab", "ba", 2},
      {"\xC3\xA9", "e\xCC\x81", 0},                                 // é precomposed and combined
      {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", "\xF0\x9F\x91\x8D", 1},  // thumbs up with and without skin tone
  };
  for (const auto& [a, b, distance] : cases)
    EXPECT_EQ(StringUtils::levenshteinDistance(a, b), distance) << a << " / " << b;
  // The same distance works on any sequence: removing the 2 is one edit.
  EXPECT_EQ(StringUtils::levenshteinDistance(std::vector<int>{1, 2, 3}, std::vector<int>{1, 3}), 1);
}

}  // namespace
}  // namespace rivulet
