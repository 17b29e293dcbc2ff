// Supertonic-3 text side: chunking by paragraph, sentence, comma and word; the unicode
// normalization; encoding to ids with its refusals; and the manager's re-chunking of pieces
// whose processed form would not fit the encoder's 128 positions.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Rivulet/tts/supertonic/Supertonic3Error.hpp"
#include "Rivulet/tts/supertonic/Supertonic3Manager.hpp"
#include "Rivulet/tts/supertonic/Supertonic3TextChunker.hpp"
#include "Rivulet/tts/supertonic/Supertonic3TextForm.hpp"
#include "Rivulet/tts/supertonic/Supertonic3UnicodeProcessor.hpp"
#include "platform/core/Unicode.hpp"
#include "tests/support/ThrownKind.hpp"

namespace rivulet {
namespace {

using Chunks = std::vector<std::string>;

// The separator goes between copies only, not at either end, so n copies give n times the piece
// length plus n - 1 separators. The tests below rely on that count for exact lengths: 12 copies of
// "abcde" with a space are 60 + 11 = 71 characters.
std::string repeated(const std::string& piece, int times, const std::string& separator = "") {
  std::string text;
  for (int i = 0; i < times; ++i) text += (i > 0 ? separator : "") + piece;
  return text;
}

// Turns a refusal into a plain value, so a table of bad inputs can be compared kind by kind in a
// single EXPECT_EQ.
Supertonic3Error::Kind kindOf(const std::function<void()>& run) {
  return testing_support::thrownKind<Supertonic3Error>(run);
}

TEST(Supertonic3TextTest, ChunkerPrefersParagraphsThenSentencesThenCommasThenWords) {
  const std::string seventyOne = repeated("abcde", 12, " ");  // 71 characters, no comma
  ASSERT_EQ(seventyOne.size(), 71U);
  // Longer than the limit of 70 it is tried with: a single word is kept whole rather than broken,
  // so a chunk may exceed maxLen.
  const std::string longWord(150, 'x');
  // The limit is inclusive: "alpha beta gamma, delta epsilon zeta" is exactly 36 characters and
  // stays one chunk at 36. Sentences are packed together while they fit: "Dr. Smith arrived." is
  // 18, and adding " He left." would make 27, over 20. A sentence that is itself too long goes
  // down to words: eight of "word" take 39 characters, nine would take 44, so twenty split 8, 8,
  // 4. Its last piece is not merged with "Tail.", though both would fit in 40. Only a blank line,
  // which may hold spaces, parts paragraphs; a single newline stays in the text.
  const struct {
    std::string text;
    int maxLen;
    Chunks chunks;
  } cases[] = {
      {" \n \n\t", 70, {}},
      {"Hello world", 70, {"Hello world"}},
      {"One.\n  \nTwo.", 70, {"One.", "Two."}},
      {"One.\nTwo.", 70, {"One.\nTwo."}},
      {"Dr. Smith arrived. He left.", 20, {"Dr. Smith arrived.", "He left."}},
      {"Mr. Brown met Ms. Green today. Then lunch.", 31, {"Mr. Brown met Ms. Green today.", "Then lunch."}},
      {seventyOne, 70, {repeated("abcde", 11, " "), "abcde"}},
      {longWord + " end", 70, {longWord, "end"}},
      // Comma pieces are rejoined with ", "; the commas at chunk boundaries are gone.
      {"alpha beta gamma, delta epsilon zeta, eta theta iota",
       36,
       {"alpha beta gamma, delta epsilon zeta", "eta theta iota"}},
      {"Short one. " + repeated("word", 20, " ") + ". Tail.",
       40,
       {"Short one.", repeated("word", 8, " "), repeated("word", 8, " "), "word word word word.", "Tail."}},
      // Characters are user-perceived: a base letter with a combining accent counts once.
      {repeated("e\u0301", 10), 10, {repeated("e\u0301", 10)}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Supertonic3TextChunker::chunk(c.text, c.maxLen), c.chunks) << c.text << " / " << c.maxLen;
}

// The whitespace after a sentence stays with that sentence, so joining the pieces gives the input
// back unchanged. Text without an end mark comes back as one piece.
TEST(Supertonic3TextTest, SentencesRunOnOverAbbreviationsSinceTheLastCut) {
  EXPECT_EQ(Supertonic3TextChunker::splitSentences("Dr. Smith arrived. He left."),
            (Chunks{"Dr. Smith arrived. ", "He left."}));
  EXPECT_EQ(Supertonic3TextChunker::splitSentences("See e.g. this! Or\tthat?  Done"),
            (Chunks{"See e.g. this! ", "Or\tthat?  ", "Done"}));
  EXPECT_EQ(Supertonic3TextChunker::splitSentences("No end here"), (Chunks{"No end here"}));
}

TEST(Supertonic3TextTest, PreprocessingNormalizesAndTagsTheText) {
  // A period is added only when the text does not already close with a mark such as ?, !, a quote,
  // a bracket or the ideographic full stop. Text left empty once emoji are dropped gets no period,
  // just the tags. Compatibility forms are folded too, so the fullwidth A becomes a plain one.
  const struct {
    std::string text;
    std::string processed;
  } cases[] = {
      {"Hello world", "<en>Hello world.</en>"},
      {"Is it?", "<en>Is it?</en>"},
      {"a  \n b", "<en>a b.</en>"},
      {"Ready \U0001F600", "<en>Ready.</en>"},
      {"\U0001F600\U0001F1EB\U0001F1F7", "<en></en>"},
      {"x@y", "<en>x at y.</en>"},
      {"e.g., this", "<en>for example, this.</en>"},
      {"i.e., that", "<en>that is, that.</en>"},
      {"\u201CQuoted\u201D", "<en>\"Quoted\"</en>"},
      {"\uFF21", "<en>A.</en>"},
      {"a \u2014 b_c [d] e/f #g", "<en>a - b c d e f g.</en>"},
      {"It\u2019s \u00A9 2026\u2665", "<en>It's 2026.</en>"},
      // The space before a comma goes before runs are collapsed: two spaces leave one.
      {"a  , b", "<en>a , b.</en>"},
      {"wait ... ok !", "<en>wait... ok!</en>"},
      {"''Quoted''", "<en>'Quoted'</en>"},
      {"done\u3002", "<en>done\u3002</en>"},
      {"(aside)", "<en>(aside)</en>"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Supertonic3UnicodeProcessor::preprocess(c.text, "en"), c.processed) << c.text;
  // Preprocessing wraps whatever language code it is given; an unknown code is refused by encode,
  // not here.
  EXPECT_EQ(Supertonic3UnicodeProcessor::preprocess("Hi", "xx"), "<xx>Hi.</xx>");
}

TEST(Supertonic3TextTest, EncodingMapsScalarsThroughTheIndexerIntoAFixedRow) {
  std::vector<std::int64_t> indexer(128);
  // The offset of 1000 keeps each mapped id apart from the padding id 0 and from -1, the id of a
  // scalar beyond the indexer's end.
  for (std::size_t v = 0; v < indexer.size(); ++v) indexer[v] = static_cast<std::int64_t>(v) + 1000;
  const Supertonic3UnicodeProcessor processor(indexer);

  const auto encoded = processor.encode({"a\u00E9"}, {"fr"});  // é decomposes to e and U+0301
  // 13 scalars: 4 for the opening tag, a, e, the accent, the period and 5 for the closing tag. The
  // accent, U+0301, is 769 and lies past the 128 entries, so position 6 must hold -1.
  const std::u32string processed = U"<fr>ae\u0301.</fr>";
  ASSERT_EQ(encoded.ids.size(), 1U);
  ASSERT_EQ(encoded.ids[0].size(), 128U);
  for (std::size_t p = 0; p < processed.size(); ++p) {
    const std::int64_t expected = processed[p] < 128 ? 1000 + static_cast<std::int64_t>(processed[p]) : -1;
    EXPECT_EQ(encoded.ids[0][p], expected) << p;
  }
  EXPECT_EQ(encoded.ids[0][processed.size()], 0);
  EXPECT_EQ(encoded.lengths, (std::vector<std::int64_t>{static_cast<std::int64_t>(processed.size())}));
  // The mask is nested as batch, one channel, position. Ones cover positions 0 to 12 here and
  // zeros the padding from 13 on.
  const std::vector<float>& mask = encoded.mask[0][0];
  ASSERT_EQ(mask.size(), 128U);
  EXPECT_EQ(mask[processed.size() - 1], 1.0F);
  EXPECT_EQ(mask[processed.size()], 0.0F);

  // A length beyond the row is clamped: 200 in a row of 4 gives four ones.
  EXPECT_EQ(Supertonic3UnicodeProcessor::mask({0, 3, 200}, 4),
            (std::vector<std::vector<std::vector<float>>>{{{0, 0, 0, 0}}, {{1, 1, 1, 0}}, {{1, 1, 1, 1}}}));
}

TEST(Supertonic3TextTest, EncodingRefusesUnknownLanguagesEmptyTextAndTextItWouldHaveToCut) {
  const Supertonic3UnicodeProcessor processor(std::vector<std::int64_t>(128, 1));
  // Emptiness has to be judged on the text without its tags, since the tagged form of emoji alone
  // is still "<en></en>".
  const struct {
    std::string text, language;
    Supertonic3Error::Kind kind;
  } cases[] = {
      {"Hello", "zh", Supertonic3Error::Kind::unsupportedLanguage},
      {"Hello", "EN", Supertonic3Error::Kind::unsupportedLanguage},
      {"", "zh", Supertonic3Error::Kind::unsupportedLanguage},  // the language is checked first
      {"\U0001F600 \U0001F680", "en", Supertonic3Error::Kind::emptyText},
      {"   ", "en", Supertonic3Error::Kind::emptyText},
      // 119 letters, the period and the tags are 129 scalars: one too many, and never cut.
      {std::string(119, 'a'), "en", Supertonic3Error::Kind::textTooLong},
  };
  for (const auto& c : cases)
    EXPECT_EQ(kindOf([&] { processor.encode({c.text}, {c.language}); }), c.kind)
        << c.text << "/" << c.language;
  // 118 letters, the period and 9 tag scalars make exactly 128, the largest input that fits.
  EXPECT_NO_THROW(processor.encode({std::string(118, 'a')}, {"en"}));

  try {
    processor.encode({"Hello"}, {"zh"});
  } catch (const Supertonic3Error& error) {
    const std::string message = error.what();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // With the check of the last ten characters it pins both ends of the language list and leaves
    // the middle open.
    EXPECT_EQ(message.rfind("Supertonic3 unsupported language 'zh'. Available: en, ko, ja, ar,", 0), 0U)
        << message;
    EXPECT_EQ(message.substr(message.size() - 10), "uk, vi, na");
  }
  try {
    processor.encode({std::string(200, 'a')}, {"en"});
  } catch (const Supertonic3Error& error) {
    // The message counts the processed text, not the caller's: 200 letters, a period and 9 tag
    // scalars are 210.
    EXPECT_STREQ(error.what(), "Supertonic3 input chunk has 210 chars; max chunk length is 128.");
  }
}

TEST(Supertonic3TextTest, ManagerChunksFitTheEncoderOrAreRefused) {
  // Hangul decomposes to two or three letters each: 57 syllables are far more than 128
  // scalars, so the chunker's pieces are cut again until each fits.
  const std::string korean = repeated("\uD55C\uAD6D\uC5B4", 19, " ");  // 19 words, 75 characters
  const std::vector<std::string> chunks = Supertonic3Manager::chunksFor(korean, "ko");
  ASSERT_GT(chunks.size(), 2U);
  std::string rejoined;
  for (const std::string& chunk : chunks) {
    EXPECT_LE(Supertonic3UnicodeProcessor::processedLength(chunk, "ko"), 128) << chunk;
    // Cuts fall between words and drop the space there, so it is put back before comparing.
    rejoined += (rejoined.empty() ? "" : " ") + chunk;
  }
  EXPECT_EQ(rejoined, korean);  // nothing lost, nothing reordered

  EXPECT_EQ(Supertonic3Manager::chunksFor("Hello world", "en"), (Chunks{"Hello world"}));
  const struct {
    std::string text, language;
    Supertonic3Error::Kind kind;
  } refusals[] = {
      {" \n ", "en", Supertonic3Error::Kind::emptyText},
      {"Hello", "zh", Supertonic3Error::Kind::unsupportedLanguage},
      {std::string(130, 'a'), "en", Supertonic3Error::Kind::textTooLong},  // one word cannot be cut
  };
  for (const auto& c : refusals)
    EXPECT_EQ(kindOf([&] { Supertonic3Manager::chunksFor(c.text, c.language); }), c.kind) << c.text;
  // ja uses the shorter limit: 60 characters of kana in words of 10 split where en does not.
  const std::string kana = repeated("\u3042\u3044\u3046\u3048\u304A\u3042\u3044\u3046\u3048\u304A", 6, " ");
  EXPECT_EQ(Supertonic3Manager::chunksFor(kana, "ja").size(), 2U);
}

TEST(Supertonic3TextTest, APlainTextSetIsGivenTheBareTextAndSpeaksEnglishOnly) {
  using Form = Supertonic3TextForm;
  using Notes = std::map<std::string, std::string>;
  // The form a set notes: none is the multilingual release, the converter notes "plain".
  EXPECT_EQ(supertonic3TextForm(Notes{}), Form::languageTags);
  // Notes under other keys do not affect the form.
  EXPECT_EQ(supertonic3TextForm(Notes{{"precision", "float32"}}), Form::languageTags);
  EXPECT_EQ(supertonic3TextForm(Notes{{"text_form", "plain"}}), Form::plain);
  // The value must match exactly, with no trimming or case folding. Even "language_tags" is
  // refused: the tagged form is chosen by leaving the note out.
  for (const char* odd : {"", "Plain", "plain ", "language_tags"})
    EXPECT_EQ(kindOf([&] {
                supertonic3TextForm(Notes{{"text_form", odd}});
              }),
              Supertonic3Error::Kind::corruptedModel)
        << odd;

  EXPECT_EQ(Supertonic3UnicodeProcessor::preprocess("Hi", "en", Form::plain), "Hi.");
  EXPECT_EQ(Supertonic3UnicodeProcessor::preprocess("Hi", "en", Form::languageTags), "<en>Hi.</en>");
  EXPECT_EQ(Supertonic3UnicodeProcessor::processedLength("Hi", "en", Form::plain), 3);

  std::vector<std::int64_t> indexer(128);
  for (std::size_t v = 0; v < indexer.size(); ++v) indexer[v] = static_cast<std::int64_t>(v) + 1000;
  // The form is fixed at construction, so encode takes no form argument and applies this one to
  // every call.
  const Supertonic3UnicodeProcessor plain(indexer, Form::plain);
  const auto encoded = plain.encode({"ab"}, {"en"});
  EXPECT_EQ(std::vector<std::int64_t>(encoded.ids[0].begin(), encoded.ids[0].begin() + 4),
            (std::vector<std::int64_t>{1000 + 'a', 1000 + 'b', 1000 + '.', 0}));
  EXPECT_EQ(encoded.lengths, (std::vector<std::int64_t>{3}));
  // Without the 9 scalars of the tags, 127 letters and the period fit.
  EXPECT_NO_THROW(plain.encode({std::string(127, 'a')}, {"en"}));
  EXPECT_EQ(Supertonic3Manager::chunksFor(std::string(127, 'a'), "en", Form::plain).size(), 1U);
  // Same text, default form: 127 + 1 + 9 = 137 scalars in one word, which cannot be cut to fit.
  EXPECT_EQ(kindOf([&] { Supertonic3Manager::chunksFor(std::string(127, 'a'), "en"); }),
            Supertonic3Error::Kind::textTooLong);
  // Another language would be heard as English: refused, as the tagged form refuses "zh".
  for (const char* language : {"fr", "ko", "EN", ""}) {
    EXPECT_EQ(kindOf([&] { plain.encode({"Bonjour"}, {language}); }),
              Supertonic3Error::Kind::unsupportedLanguage)
        << language;
    EXPECT_EQ(kindOf([&] { Supertonic3Manager::chunksFor("Bonjour", language, Form::plain); }),
              Supertonic3Error::Kind::unsupportedLanguage)
        << language;
  }
}

}  // namespace
}  // namespace rivulet
