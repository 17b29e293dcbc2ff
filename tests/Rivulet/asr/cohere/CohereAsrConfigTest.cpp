/*
 * Checks the value tables behind the recognizer: languages looked up by code, the prompt each
 * language turns into, and the prefix each error kind adds. Languages go through fromRawValue()
 * and back through rawValue(), so the two directions must stay inverse. The prompt and error
 * checks compare against literal values, so an edit to the ids or wording has to be made here too.
 */
#include <gtest/gtest.h>

#include "Rivulet/asr/cohere/CohereAsrConfig.hpp"
#include "Rivulet/asr/cohere/CohereAsrError.hpp"

namespace rivulet {
namespace {

using CohereAsrConfig::Language;

TEST(CohereAsrConfigTest, LanguagesReadOnlyTheirExactCodes) {
  const struct {
    const char* raw;
    std::optional<Language::Case> language;
  } cases[] = {{"en", Language::english}, {"el", Language::greek}, {"ko", Language::korean},
               {"zh", Language::chinese}, {"EN", std::nullopt},    {"gr", std::nullopt},
               {"", std::nullopt}};
  // Lookup is case-sensitive and takes no aliases: "EN" and "gr" give nullopt although "en" and
  // "el" are known, and so does the empty string.
  for (const auto& c : cases) {
    const auto language = Language::fromRawValue(c.raw);
    ASSERT_EQ(language.has_value(), c.language.has_value()) << c.raw;
    if (language) {
      EXPECT_EQ(language->value(), *c.language) << c.raw;
    }
  }
  // A set drops duplicates, so its size equals the number of languages only if no two share a
  // token id.
  std::set<std::int32_t> tokens;
  for (const auto value : Language::allCases) {
    const Language language(value);
    EXPECT_EQ(Language::fromRawValue(language.rawValue()), language) << language.englishName();
    tokens.insert(language.tokenId());
  }
  EXPECT_EQ(tokens.size(), Language::allCases.size()) << "every language has its own token";
}

TEST(CohereAsrConfigTest, PromptFeedsTheLanguageTwiceBetweenTheControlTokens) {
  // Ten ids, with the language's own token at indexes 4 and 5; switching to Vietnamese turns both
  // 76s into 194.
  const std::array<std::int32_t, 10> german{13764, 7, 4, 16, 76, 76, 5, 9, 11, 13};
  EXPECT_EQ(Language(Language::german).promptSequence(), german);
  EXPECT_EQ(Language(Language::vietnamese).promptSequence()[4], 194);
  EXPECT_EQ(Language(Language::vietnamese).promptSequence()[5], 194);
}

TEST(CohereAsrConfigTest, ErrorsDescribeThemselvesWithTheirKindsPrefix) {
  const struct {
    CohereAsrError error;
    CohereAsrError::Kind kind;
    const char* description;
  } cases[] = {
      {CohereAsrError::modelNotFound("x"), CohereAsrError::Kind::modelNotFound, "Model not found: x"},
      {CohereAsrError::encodingFailed("x"), CohereAsrError::Kind::encodingFailed, "Encoding failed: x"},
      {CohereAsrError::decodingFailed("x"), CohereAsrError::Kind::decodingFailed, "Decoding failed: x"},
      {CohereAsrError::invalidInput("x"), CohereAsrError::Kind::invalidInput, "Invalid input: x"},
      {CohereAsrError::generationFailed("x"), CohereAsrError::Kind::generationFailed, "Generation failed: x"},
  };
  // message() stays the bare "x", while errorDescription() puts the kind's prefix in front of it.
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.kind(), c.kind);
    EXPECT_EQ(c.error.errorDescription(), c.description);
    EXPECT_EQ(c.error.message(), "x");
  }
}

}  // namespace
}  // namespace rivulet
