// ReridaVOR's shared vocabulary: language packs with their folders and layer counts, the
// placement names, and the engine error's messages.
#include <gtest/gtest.h>

#include <string>

#include "Rivulet/models/ReridaVorOptions.hpp"
#include "Rivulet/tts/reridavor/ReridaVORError.hpp"
#include "Rivulet/tts/reridavor/ReridaVorLanguage.hpp"

namespace rivulet {
namespace {

namespace L = ReridaVorLanguages;

// Pins the strings that other parts depend on: language raw values, the folders and layer counts
// derived from them, and error messages. The language checks combine a loop over the full list,
// which tests the rules, with fixed examples that would catch a mistake shared by both sides of a
// rule.
TEST(ReridaVorLanguageTest, RawValuesParseExactlyAndNameTheirPackFolder) {
  struct Case {
    std::string raw;
    std::optional<ReridaVorLanguage> language;
  };
  // Matching is exact in case and suffix: "french" is no raw value although "french_24l" is, and
  // "german_24L" fails on its capital letter.
  const Case cases[] = {
      {"english", ReridaVorLanguage::english},
      {"french_24l", ReridaVorLanguage::french24L},
      {"spanish", ReridaVorLanguage::spanish},
      {"spanish_24l", ReridaVorLanguage::spanish24L},
      {"french", std::nullopt},
      {"English", std::nullopt},
      {"", std::nullopt},
      {"german_24L", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(L::fromRawValue(c.raw), c.language) << c.raw;

  ASSERT_EQ(L::allCases.size(), 10U);
  EXPECT_EQ(L::allCases.front(), ReridaVorLanguage::english);
  EXPECT_EQ(L::allCases.back(), ReridaVorLanguage::spanish24L);
  for (ReridaVorLanguage language : L::allCases) {
    EXPECT_EQ(L::fromRawValue(L::rawValue(language)), language);
    EXPECT_EQ(L::repoSubdirectory(language), "v2.1/" + std::string(L::rawValue(language)));
    // The expected count is read off the name: a "_24l" ending means 24 layers, any other name 6.
    EXPECT_EQ(L::transformerLayers(language), L::rawValue(language).ends_with("_24l") ? 24 : 6);
  }
  EXPECT_EQ(L::transformerLayers(ReridaVorLanguage::spanish24L), 24);
  EXPECT_EQ(L::transformerLayers(ReridaVorLanguage::spanish), 6);
  EXPECT_EQ(rawValue(ReridaVorModelPlacement::aneState), "ane-state");
}

TEST(ReridaVORErrorTest, EachKindDescribesItselfWithItsText) {
  struct Case {
    ReridaVORError error;
    ReridaVORError::Kind kind;
    std::string message;
  };
  // The text given is inserted as it stands, even when empty, which leaves "Processing failed: "
  // with its closing space.
  const Case cases[] = {
      {ReridaVORError::downloadFailed("no network"), ReridaVORError::Kind::downloadFailed,
       "Download failed: no network"},
      {ReridaVORError::corruptedModel("mimi_decoder"), ReridaVORError::Kind::corruptedModel,
       "Model mimi_decoder is corrupted"},
      {ReridaVORError::modelNotFound("ReridaVOR model not initialized"), ReridaVORError::Kind::modelNotFound,
       "Model ReridaVOR model not initialized not found"},
      {ReridaVORError::processingFailed(""), ReridaVORError::Kind::processingFailed, "Processing failed: "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.kind(), c.kind);
    // Converted to a string so that the text is compared and not the pointer.
    EXPECT_EQ(std::string(c.error.what()), c.message);
  }
}

}  // namespace
}  // namespace rivulet
