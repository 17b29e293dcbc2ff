/*
 * Checks the small value types that the speech engines share: compute unit presets, error
 * messages, the cache folder, the grammar normalizer and the voice languages. Each test stands
 * alone. The parsing tests pair tables of accepted and rejected spellings with round trips, and
 * the cache test works through environment variables and a temporary home folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Rivulet/tts/common/GrammarTextNormalizer.hpp"
#include "Rivulet/tts/common/MultilingualG2PLanguage.hpp"
#include "Rivulet/tts/common/TTSError.hpp"
#include "Rivulet/tts/common/TtsCacheDirectory.hpp"
#include "Rivulet/tts/common/TtsComputeUnitPreset.hpp"
#include "tests/support/ScopedEnvironment.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace rivulet {
namespace {

TEST(TtsComputeUnitPresetTest, CommandLineFormsParseCaseInsensitivelyAndExactly) {
  // A nullopt row must be refused: the leading space in " cpu" isn't trimmed, the underscore in
  // "cpu_only" isn't taken for a hyphen, and "allAne" is the name of an enumerator, not a command
  // line form.
  const std::pair<const char*, std::optional<TtsComputeUnitPreset::Case>> cases[] = {
      {"ANE", TtsComputeUnitPreset::allAne},
      {"Neural-Engine", TtsComputeUnitPreset::allAne},
      {"M5", TtsComputeUnitPreset::aneTailGpu},
      {"GPU", TtsComputeUnitPreset::cpuAndGpu},
      {"cpuonly", TtsComputeUnitPreset::cpuOnly},
      {"default", TtsComputeUnitPreset::defaultPreset},
      {" cpu", std::nullopt},
      {"cpu_only", std::nullopt},
      {"allAne", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [value, expected] : cases) {
    const auto parsed = TtsComputeUnitPreset::fromCliValue(value);
    // ASSERT stops the test here on a mismatch, so that the line below never reads the value of an
    // empty optional.
    ASSERT_EQ(parsed.has_value(), expected.has_value()) << value;
    if (expected) {
      EXPECT_EQ(parsed->value(), *expected) << value;
    }
  }
  // Every preset must survive both of its text forms, so a case added to allCases needs a command
  // line spelling and a raw value that parse back to it.
  for (const auto preset : TtsComputeUnitPreset::allCases) {
    EXPECT_EQ(TtsComputeUnitPreset::fromCliValue(TtsComputeUnitPreset(preset).cliValue()), preset);
    EXPECT_EQ(TtsComputeUnitPreset::fromRawValue(TtsComputeUnitPreset(preset).rawValue()), preset);
  }
  // Raw values are a separate, stricter form than the command line spellings.
  EXPECT_FALSE(TtsComputeUnitPreset::fromRawValue("cpu-only"));
  EXPECT_EQ(TtsComputeUnitPreset(TtsComputeUnitPreset::cpuOnly).uniformUnits(),
            platform::ComputeUnits::cpuOnly);
  // This preset mixes units between stages, so there is no single value to return.
  EXPECT_FALSE(TtsComputeUnitPreset(TtsComputeUnitPreset::aneTailGpu).uniformUnits());
}

TEST(TTSErrorTest, MessagesNameTheModelOrCarryTheMessage) {
  // An empty name is inserted like any other, which leaves two spaces in the message.
  EXPECT_STREQ(TTSError::modelNotFound("").what(), "Model  not found");
  EXPECT_STREQ(TTSError::corruptedModel("x").what(), "Model x is corrupted");
  EXPECT_STREQ(TTSError::downloadFailed("offline").what(), "Download failed: offline");
  EXPECT_STREQ(TTSError::processingFailed("bad").what(), "Processing failed: bad");
}

TEST(TtsCacheDirectoryTest, RootIsInTheUserCacheFolderAndIsCreatedOnce) {
  testing_support::TemporaryDirectory home;
  testing_support::ScopedEnvironment environment;
  // With XDG_CACHE_HOME unset the root falls back to ".cache" under HOME.
  environment.set("HOME", home.path().string()).set("XDG_CACHE_HOME", std::nullopt);
  const auto root = TtsCacheDirectory::ensure();
  EXPECT_EQ(root, home / ".cache" / "rivulet");
  EXPECT_TRUE(std::filesystem::is_directory(root));
  // The folder now exists, and a second call must accept it and give the same path.
  EXPECT_EQ(TtsCacheDirectory::ensure(), root);
  // The variable is read again at each call, so a change takes effect even after the root was
  // resolved once.
  environment.set("XDG_CACHE_HOME", (home / "xdg").string());
  EXPECT_EQ(TtsCacheDirectory::graphemeToPhonemeFolder(), home / "xdg" / "rivulet" / "Models" / "kokoro");
  // A file where the folder should be is reported, not overwritten.
  environment.set("XDG_CACHE_HOME", (home / "blocked").string());
  // A regular file at this path makes it impossible to create a "rivulet" folder below it.
  std::ofstream(home / "blocked").put('x');
  EXPECT_THROW(TtsCacheDirectory::ensure(), TTSError);
}

TEST(GrammarTextNormalizerTest, LanguagesAndPassThroughOfWhatTheLibraryRejects) {
  for (const char* code : {"en", "zh", "ja", "fr", "es", "de", "hi"}) {
    const auto language = GrammarTextNormalizer::languageFromRawValue(code);
    ASSERT_TRUE(language) << code;
    EXPECT_EQ(GrammarTextNormalizer::rawValue(*language), code);
  }
  EXPECT_FALSE(GrammarTextNormalizer::languageFromRawValue("EN"));
  // The byte 0xff can't occur in UTF-8. The string must come back byte for byte, with its outer
  // spaces and its digits untouched.
  const std::string invalid = " \xff  12 ";
  EXPECT_EQ(GrammarTextNormalizer::normalize(invalid, GrammarTextNormalizer::Language::english), invalid);
  // Built by concatenation because a plain literal converted to std::string would end at the NUL.
  // The text on both sides of it has to be normalized.
  const auto spoken = GrammarTextNormalizer::normalize(std::string("12") + '\0' + "34",
                                                       GrammarTextNormalizer::Language::english);
  ASSERT_NE(spoken.find('\0'), std::string::npos) << "the part after the NUL was lost";
  // No digit may be left, so "34" after the NUL was spoken too, not just carried over.
  EXPECT_EQ(spoken.find_first_of("0123456789"), std::string::npos) << spoken;
}

TEST(MultilingualG2PLanguageTest, VoicesMapByTheirFirstTwoCharacters) {
  EXPECT_EQ(MultilingualG2PLanguage::fromKokoroVoice("af_heart"), MultilingualG2PLanguage::americanEnglish);
  EXPECT_EQ(MultilingualG2PLanguage::fromKokoroVoice("zf_001"), MultilingualG2PLanguage::mandarinChinese);
  EXPECT_EQ(MultilingualG2PLanguage::fromKokoroVoice("pm_x"), MultilingualG2PLanguage::brazilianPortuguese);
  // Too short, empty, an unknown prefix and the wrong case all give no language.
  for (const char* voice : {"a", "", "xx_voice", "AF_heart"})
    EXPECT_FALSE(MultilingualG2PLanguage::fromKokoroVoice(voice)) << voice;
  EXPECT_EQ(MultilingualG2PLanguage(MultilingualG2PLanguage::brazilianPortuguese).prefix(), "<por-bz>: ");
  // Each language's code must parse back to the same language, so no two cases may share a code.
  for (const auto language : MultilingualG2PLanguage::allCases)
    EXPECT_EQ(MultilingualG2PLanguage::fromRawValue(MultilingualG2PLanguage(language).charsiuCode()),
              language);
  EXPECT_FALSE(MultilingualG2PLanguage::fromRawValue("ENG-US"));
}

}  // namespace
}  // namespace rivulet
