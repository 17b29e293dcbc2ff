/*
 * Checks loading of a custom vocabulary from plain text or JSON, from raw bytes to sanitized terms
 * with their defaults. The first non-blank byte selects the parser, both parsers produce the same
 * context type, and bad input surfaces as an error that carries a kind and the file path. The last
 * test adds token ids through a recording model store, which also exposes the order of the store
 * calls.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Rivulet/vocabulary/CustomVocabularyContext.hpp"
#include "Rivulet/vocabulary/VocabularyError.hpp"
#include "Rivulet/vocabulary/VocabularyTermSanitizer.hpp"
#include "tests/Rivulet/support/VocabularyFixture.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace rivulet {
namespace {

using Strings = std::vector<std::string>;

class VocabularyFileTest : public ::testing::Test {
 protected:
  // The counter gives each file its own name, so a test can write several without overwriting an
  // earlier one.
  std::filesystem::path write(const std::string& contents) {
    const auto file = folder_ / ("vocabulary" + std::to_string(++files_) + ".txt");
    testing_support::writeFile(file, contents);
    return file;
  }

  testing_support::TemporaryDirectory folder_;
  int files_ = 0;
};

// These values apply to text files, which have no place to set them, and to blank files. JSON may
// override them one by one.
void expectDefaults(const CustomVocabularyContext& context) {
  EXPECT_EQ(context.alpha, 0.5f);
  EXPECT_EQ(context.minCtcScore, -12.0f);
  EXPECT_EQ(context.minSimilarity, 0.52f);
  EXPECT_EQ(context.minCombinedConfidence, 0.54f);
  EXPECT_EQ(context.minTermLength, 3);
}

TEST(VocabularyTermSanitizerTest, WarnsInCheckOrderAndKeepsWordsApart) {
  const struct {
    std::string text;
    std::string sanitized;
    Strings warnings;
  } cases[] = {
      {"Jean-Luc", "Jean-Luc", {}},
      {"O'Brien", "O'Brien", {}},
      {"New York", "New York", {}},
      {"Caf\u00e9", "Caf\u00e9", {"contains diacritics - consider adding ASCII alias"}},
      {"R2-D2", "R2-D2", {"contains numbers", "contains unusual characters"}},
      {"AT&T", "AT&T", {"contains unusual characters"}},
      // White space inside a term separates its words rather than vanishing.
      {"foo\tbar", "foo bar", {"contains control characters"}},
      {"foo\r\nbar", "foo bar", {"contains control characters"}},
      {"foo\t\tbar\n", "foo bar", {"contains control characters"}},
      {"foo \tbar", "foo bar", {"contains control characters"}},
      {"\t", "", {"contains control characters"}},
  };
  for (const auto& c : cases) {
    const auto result = VocabularyTermSanitizer::sanitize(c.text);
    EXPECT_EQ(result.sanitized, c.sanitized) << c.text;
    EXPECT_EQ(result.warnings, c.warnings) << c.text;
  }
}

TEST_F(VocabularyFileTest, SimpleFormatReadsTermsAliasesAndComments) {
  // Besides LF and CRLF, U+2028 and the vertical tab end a line. The first colon separates term
  // from aliases, so "a:b:c" is "a" with alias "b:c". A "#" starts a comment only as the first
  // non-blank character, which keeps "C#  sharp" whole. A line without a term before the colon is
  // dropped.
  const auto context = CustomVocabularyContext::loadFromSimpleFormat(
      write("Anselm\r\nNew York: NY, Big Apple\n\n   # comment\nFoo:\n: bar\nC#  sharp\u2028a:b:c\vTab\tbed: "
            ",x,\n"));
  expectDefaults(context);
  const struct {
    std::string text;
    std::optional<Strings> aliases;
  } expected[] = {{"Anselm", std::nullopt}, {"New York", Strings{"NY", "Big Apple"}},
                  {"Foo", std::nullopt},    {"C#  sharp", std::nullopt},
                  {"a", Strings{"b:c"}},    {"Tab bed", Strings{"x"}}};
  // Stops the test on a wrong count, since the loop indexes the expected array by the same
  // position.
  ASSERT_EQ(context.terms.size(), std::size(expected));
  for (std::size_t i = 0; i < context.terms.size(); ++i) {
    EXPECT_EQ(context.terms[i].text, expected[i].text);
    // No usable alias means an unset list, not an empty one: "Foo:" gives nullopt, while ",x,"
    // skips its empty entries and gives just "x".
    EXPECT_EQ(context.terms[i].aliases, expected[i].aliases) << expected[i].text;
    EXPECT_EQ(context.terms[i].weight, 10.0f);
    EXPECT_FALSE(context.terms[i].tokenIds || context.terms[i].ctcTokenIds || context.terms[i].minSimilarity);
  }
  EXPECT_EQ(context.terms[1].textLowercased, "new york");
}

TEST_F(VocabularyFileTest, JsonFormatFillsDefaultsClampsAndSanitizes) {
  testing_support::LogCapture log;
  // The raw string leaves escapes to the JSON parser, so the aliases "\t" and "\n" arrive as real
  // control characters. They sanitize to nothing and are dropped.
  const auto context = CustomVocabularyContext::load(write(R"({
    "alpha": 0.7, "minTermLength": 4, "unknown": [1],
    "terms": [
      {"text": "Caf\u00e9", "aliases": ["cafe", "\t"], "weight": 2, "minSimilarity": 1.7},
      {"text": "", "tokenIds": [1]},
      {"text": "Kubernetes", "ctcTokenIds": [5, 6], "tokenIds": [7], "minSimilarity": -0.2, "aliases": ["\n"]},
      {"text": "O'Brien", "minSimilarity": null}
    ]})"));
  EXPECT_EQ(context.alpha, 0.7f);
  EXPECT_EQ(context.minTermLength, 4);
  EXPECT_EQ(context.minSimilarity, 0.52f);
  ASSERT_EQ(context.terms.size(), 3u);
  EXPECT_EQ(context.terms[0].text, "Caf\u00e9");
  EXPECT_EQ(context.terms[0].aliases, Strings{"cafe"});
  // Out-of-range similarities are clamped to 0 through 1: 1.7 becomes 1 and, below, -0.2 becomes
  // 0. A JSON null counts as absent.
  EXPECT_EQ(context.terms[0].minSimilarity, 1.0f);
  EXPECT_EQ(context.terms[0].weight, 2.0f);
  EXPECT_EQ(context.terms[1].minSimilarity, 0.0f);
  EXPECT_EQ(context.terms[1].aliases, std::nullopt);
  // When a term has both lists, the CTC ids are used for scoring and the plain ids 7 are passed
  // over.
  EXPECT_EQ(context.terms[1].scoringTokens(), (std::vector<std::int64_t>{5, 6}));
  EXPECT_EQ(context.terms[2].minSimilarity, std::nullopt);
  // Problems are logged for terms in file order. The discarded aliases add no entry, though they
  // held control characters.
  EXPECT_EQ(log.messages("CustomVocabulary"),
            (Strings{"Term 'Caf\u00e9': contains diacritics - consider adding ASCII alias",
                     "Term '' is empty after sanitization, skipping"}));
}

TEST_F(VocabularyFileTest, FormatIsChosenByTheFirstNonBlankByte) {
  const auto json =
      CustomVocabularyContext::loadVocabularyFile(write(" \r\n\t{\"terms\": [{\"text\": \"Quedra\"}]}"));
  ASSERT_EQ(json.terms.size(), 1u);
  // JSON leaves a missing weight unset, whereas the text format assigns 10 to each term.
  EXPECT_EQ(json.terms[0].weight, std::nullopt);
  // An opening bracket does not select JSON, so a bracketed first line is an ordinary term.
  const auto bracket = CustomVocabularyContext::loadVocabularyFile(write("[Quedra]\nRivulet"));
  ASSERT_EQ(bracket.terms.size(), 2u);
  EXPECT_EQ(bracket.terms[0].text, "[Quedra]");
  // A file with no content is an empty vocabulary, not an error.
  for (const std::string blank : {"", " \n\r\t"}) {
    const auto empty = CustomVocabularyContext::loadVocabularyFile(write(blank));
    EXPECT_TRUE(empty.terms.empty());
    expectDefaults(empty);
  }
  EXPECT_TRUE(CustomVocabularyContext::loadVocabularyFile(write("{\"terms\": []}")).terms.empty());
}

TEST_F(VocabularyFileTest, BadFilesFailWithTheirKind) {
  // Once a brace selects JSON, "terms" is required, each term needs a string "text", and token ids
  // must be whole numbers. In the last case 0xC3 opens a two-byte sequence that the file ends
  // without completing.
  const std::pair<std::string, VocabularyError::Kind> cases[] = {
      {"{\"terms\": [{\"text\": \"a\"}", VocabularyError::Kind::malformedFile},  // no fallback to text
      {"{\"alpha\": 1}", VocabularyError::Kind::malformedFile},
      {"{\"terms\": [{\"weight\": 1}]}", VocabularyError::Kind::malformedFile},
      {"{\"terms\": [{\"text\": 5}]}", VocabularyError::Kind::malformedFile},
      {"{\"terms\": [{\"text\": \"a\", \"tokenIds\": [1.5]}]}", VocabularyError::Kind::malformedFile},
      {"Caf\xC3", VocabularyError::Kind::notUtf8},
  };
  for (const auto& [contents, kind] : cases) {
    const auto file = write(contents);
    try {
      CustomVocabularyContext::loadVocabularyFile(file);
      // Reached only if loading did not throw. An exception of another type is not caught here and
      // fails the test too.
      ADD_FAILURE() << contents;
    } catch (const VocabularyError& error) {
      EXPECT_EQ(error.kind(), kind) << contents;
      EXPECT_NE(std::string(error.what()).find(file.string()), std::string::npos);
    }
  }
  EXPECT_THROW(CustomVocabularyContext::loadVocabularyFile(folder_ / "missing.txt"), VocabularyError);
}

TEST(CustomVocabularyTermTest, JsonWritesOnlyPresentValues) {
  const CustomVocabularyTerm term("Quedra", std::nullopt, Strings{"Kedra"}, std::nullopt,
                                  std::vector<std::int64_t>{3});
  // The ordered JSON type keeps keys in insertion order, which makes the dumped text comparable.
  // Absent fields are left out rather than written as null, and reading the text back must give an
  // equal term.
  nlohmann::ordered_json json = term;
  EXPECT_EQ(json.dump(), R"({"text":"Quedra","aliases":["Kedra"],"ctcTokenIds":[3]})");
  EXPECT_EQ(termFromJson(nlohmann::json::parse(json.dump())), term);
}

// Stands in for the model store and logs its calls in order. It touches no disk, and since load
// returns null, the test holds only while the loader does not look inside the models.
class RecordingStore : public CtcModelStore {
 public:
  std::filesystem::path download(CtcModelVariant variant) override {
    calls.push_back("download");
    return defaultCacheDirectory(variant);
  }
  std::shared_ptr<const CtcModels> load(const std::filesystem::path& folder, CtcModelVariant) override {
    calls.push_back("load " + folder.filename().string());
    return nullptr;
  }
  // Not logged, being a const query. Its folder name passes through download into the later calls,
  // which shows that the requested variant was used throughout.
  std::filesystem::path defaultCacheDirectory(CtcModelVariant variant) const override {
    return variant == CtcModelVariant::ctc06b ? "/models/ctc-06b" : "/models/ctc-110m";
  }
  std::shared_ptr<const CtcTokenEncoder> loadTokenizer(const std::filesystem::path& folder) override {
    calls.push_back("tokenizer " + folder.filename().string());
    return std::make_shared<testing::LetterTokenizer>();
  }
  Strings calls;
};

TEST_F(VocabularyFileTest, CtcTokensComeFromTheVariantsTokenizer) {
  RecordingStore store;
  const auto loaded = CustomVocabularyContext::loadWithCtcTokens(write("Kube: k8s\n1234\nAb"),
                                                                 CtcModelVariant::ctc06b, store);
  EXPECT_EQ(store.calls, (Strings{"download", "load ctc-06b", "tokenizer ctc-06b"}));
  ASSERT_EQ(loaded.vocab.terms.size(), 2u);  // "1234" has no pieces
  // The letter tokenizer numbers letters from a = 1, ignoring case, after a leading 0: k, u, b, e
  // give 11, 21, 2, 5. Only the term is encoded; its alias stays text.
  EXPECT_EQ(loaded.vocab.terms[0].ctcTokenIds, (std::vector<std::int64_t>{0, 11, 21, 2, 5}));
  EXPECT_EQ(loaded.vocab.terms[0].aliases, Strings{"k8s"});
  EXPECT_EQ(loaded.vocab.terms[0].tokenIds, std::nullopt);
  EXPECT_EQ(loaded.vocab.terms[1].text, "Ab");
}

}  // namespace
}  // namespace rivulet
