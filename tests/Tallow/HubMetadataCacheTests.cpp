/*
 * Tests the bookkeeping kept beside downloaded files: reading and writing metadata files, hashing,
 * recognising hash strings and listing a folder. Each test works in a temporary directory of its
 * own. A metadata file holds three lines, commit, etag and timestamp, and one that does not fit
 * this form is deleted by the read and treated as if it had never been there.
 */
#include <gtest/gtest.h>

#include "Tallow/hub/EnvironmentError.hpp"
#include "Tallow/hub/HubApi.hpp"
#include "Tallow/hub/HubClientError.hpp"
#include "Tallow/hub/HubMetadataCache.hpp"
#include "tests/Tallow/HubTestSupport.hpp"

namespace tallow {
namespace {
namespace fs = std::filesystem;

class HubMetadataCacheTest : public ::testing::Test {
 protected:
  // Must stay above folder, which is initialised from it; members are set up in the order of their
  // declaration.
  const testing_support::TemporaryDirectory scratch;
  const fs::path folder = scratch.path();
  HubMetadataCache cache;
};

TEST_F(HubMetadataCacheTest, MalformedMetadataFilesAreDeletedAndReadAsAbsent) {
  // Forty valid characters, so each case is refused for its line structure and not for its commit.
  const std::string commit(40, 'a');
  const std::pair<const char*, std::string> cases[] = {
      {"carriage returns", commit + "\r\netag\r\n1.5\r\n"},
      {"two lines and a line feed", commit + "\netag\n"},
      {"two lines without the last line feed", commit + "\netag"},
      {"not UTF-8", "\xff\xfe\n\n1.0\n"},
  };
  for (const auto& [name, content] : cases) {
    const fs::path path = folder / "x.metadata";
    testing::writeFile(path, content);
    EXPECT_EQ(cache.readDownloadMetadata(path), std::nullopt) << name;
    EXPECT_FALSE(fs::exists(path)) << name;
  }
  EXPECT_EQ(cache.readDownloadMetadata(folder / "missing.metadata"), std::nullopt);
}

TEST_F(HubMetadataCacheTest, MetadataRoundTripAndFileName) {
  const fs::path path = folder / "download/sub/model.bin.metadata";
  cache.writeDownloadMetadata("abc", "etag", path);
  const std::string text = testing::readFile(path);
  // "abc\netag\n" is nine characters long, so the search from position 9 below looks only at the
  // timestamp and finds its decimal point.
  EXPECT_EQ(text.substr(0, 9), "abc\netag\n");
  EXPECT_EQ(text.back(), '\n');
  EXPECT_NE(text.find('.', 9), std::string::npos);
  const auto metadata = cache.readDownloadMetadata(path);
  ASSERT_TRUE(metadata);
  EXPECT_EQ(metadata->commitHash, "abc");
  EXPECT_EQ(metadata->etag, "etag");
  // The name comes from the metadata file's own name without its last extension, and the folders
  // are left out.
  EXPECT_EQ(metadata->filename, "model.bin");
  EXPECT_GT(metadata->timestamp, 1.6e9);
}

TEST_F(HubMetadataCacheTest, HashesAndPatterns) {
  testing::writeFile(folder / "abc", "abc");
  EXPECT_EQ(HubMetadataCache::computeFileHash(folder / "abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  try {
    HubMetadataCache::computeFileHash(folder / "gone.bin");
    FAIL();
  } catch (const HubClientError& error) {
    // The message names only the last path component, not the full path.
    EXPECT_EQ(std::string(error.what()), "File not found: gone.bin");
  }
  EXPECT_TRUE(HubApi::isValidCommitHash(std::string(40, 'f')));
  // Hexadecimal digits must be lower case. A commit hash has 40 and a SHA-256 has 64, so neither
  // passes for the other.
  EXPECT_FALSE(HubApi::isValidCommitHash(std::string(40, 'F')));
  EXPECT_FALSE(HubApi::isValidSha256(std::string(40, 'a')));
  EXPECT_TRUE(HubApi::isValidSha256(std::string(64, '0')));
}

TEST_F(HubMetadataCacheTest, CachedFileListingSkipsHiddenEntries) {
  testing::writeFile(folder / "a.json", "1");
  testing::writeFile(folder / "sub/b.bin", "2");
  // This file's own name is not hidden, but it lies below a hidden folder, and that is enough to
  // skip it.
  testing::writeFile(folder / ".cache/huggingface/download/a.json.metadata", "x");
  testing::writeFile(folder / "sub/.hidden", "x");
  EXPECT_EQ(HubMetadataCache::getFileUrls(folder),
            (std::vector<fs::path>{folder / "a.json", folder / "sub/b.bin"}));
  EXPECT_TRUE(HubMetadataCache::getFileUrls(folder / "missing").empty());
}

}  // namespace
}  // namespace tallow
