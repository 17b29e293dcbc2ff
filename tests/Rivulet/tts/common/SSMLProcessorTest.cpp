#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Rivulet/tts/common/SSMLProcessor.hpp"
#include "Rivulet/tts/common/SSMLTagParser.hpp"

namespace rivulet {
namespace {

TEST(SSMLProcessorTest, ReplacesSubSayAsAndPhonemeAndLeavesOtherMarkup) {
  const std::pair<const char*, const char*> cases[] = {
      {"Hello world", "Hello world"},
      {"Ask the <sub alias='doctor'>Dr.</sub> now", "Ask the doctor now"},
      {"Born <say-as interpret-as='date' format='dmy'>25/12/1990</say-as>",
       "Born twenty-fifth December nineteen ninety"},
      {"<SUB ALIAS='x'>y</SUB>", "x"},
      {"<say-as interpret-as='cardinal'><sub alias='ten'>10</sub></say-as>",
       "<say-as interpret-as='cardinal'>ten</say-as>"},
      {"wait <break time='1s'/> now", "wait <break time='1s'/> now"},
      {"<phoneme alphabet='ipa'>tomato</phoneme>", "<phoneme alphabet='ipa'>tomato</phoneme>"},  // no ph
      {"<sub>x</sub>", "<sub>x</sub>"},                                                          // no alias
      {"<speak>Call <say-as interpret-as=\"telephone\">555-0100</say-as>.</speak>",
       "<speak>Call five five five zero one zero zero.</speak>"},
      {"<sub alias=\"it's\">it is</sub>", "it"},  // a value ends at the next quote of either kind
  };
  for (const auto& [input, expected] : cases)
    EXPECT_EQ(SSMLProcessor::process(input).text, expected) << input;
}

TEST(SSMLProcessorTest, PhonemeElementsGiveOverridesTiedToTheWordsBeforeThem) {
  const auto result =
      SSMLProcessor::process("Please <phoneme alphabet='ipa' ph='tə meɪ toʊ'>tomato</phoneme> now");
  EXPECT_EQ(result.text, "Please tomato now");
  ASSERT_EQ(result.phoneticOverrides.size(), 1u);
  const auto& override = result.phoneticOverrides[0];
  EXPECT_EQ(override.wordIndex, 1);
  EXPECT_EQ(override.tokens, (std::vector<std::string>{"tə", "meɪ", "toʊ"}));
  EXPECT_EQ(override.scalarTokens,
            (std::vector<std::string>{"t", "ə", " ", "m", "e", "ɪ", " ", "t", "o", "ʊ"}));
  EXPECT_EQ(override.raw, "tə meɪ toʊ");
  EXPECT_EQ(override.word, "tomato");

  // Two elements: overrides come back ordered by word index; a word glued to the element is
  // still open and not counted; a phoneme string without spaces is one token.
  const auto two =
      SSMLProcessor::process("abc<phoneme ph='x'>d</phoneme> don't 🙂 <phoneme ph=' ab '> e </phoneme>");
  EXPECT_EQ(two.text, "abcd don't 🙂  e ");
  ASSERT_EQ(two.phoneticOverrides.size(), 2u);
  EXPECT_EQ(two.phoneticOverrides[0].wordIndex, 0);
  EXPECT_EQ(two.phoneticOverrides[1].wordIndex, 3);  // abc...d, don't, the emoji
  EXPECT_EQ(two.phoneticOverrides[1].tokens, (std::vector<std::string>{"ab"}));
  EXPECT_EQ(two.phoneticOverrides[1].word, "e");
}

// Tens of thousands of elements (a 600 KB text) each get the count of the words before
// them: one walk over the text counts for all of them, where counting again for each
// element took minutes.
TEST(SSMLProcessorTest, ManyPhonemeElementsEachCountTheWordsBeforeThem) {
  constexpr int kElements = 20000;
  std::string text;
  for (int i = 0; i < kElements; ++i) text += "w <phoneme ph='p'>t</phoneme> ";
  const auto result = SSMLProcessor::process(text);
  ASSERT_EQ(result.phoneticOverrides.size(), static_cast<std::size_t>(kElements));
  for (int i = 0; i < kElements; ++i) ASSERT_EQ(result.phoneticOverrides[i].wordIndex, 2 * i + 1) << i;

  // Thousands of tags that never close stay text, the one closed element after them still
  // counts: each search for an element stops at the next tag.
  std::string unclosed;
  for (int i = 0; i < kElements; ++i) unclosed += "<phoneme a";
  const auto late = SSMLProcessor::process(unclosed + "<phoneme ph='p'>t</phoneme>");
  EXPECT_EQ(late.text, unclosed + "t");
  ASSERT_EQ(late.phoneticOverrides.size(), 1u);
  EXPECT_EQ(late.phoneticOverrides[0].word, "t");
}

// An element's content may begin with a mark that joins the character before it: the
// count then sees the text cut inside that character, as it would cut there.
TEST(SSMLProcessorTest, CountsWordsUpToAnIndexInsideACharacter) {
  const std::string acute = "\u0301";
  const std::string text = "ab c" + acute + acute + " 🙂" + acute + " x'" + acute + " d";
  const std::size_t afterC = text.find('c') + 1;
  EXPECT_EQ(SSMLProcessor::countWordsBeforeIndex(text, afterC), 1);      // c still open
  EXPECT_EQ(SSMLProcessor::countWordsBeforeIndex(text, afterC + 2), 1);  // c with one mark
  const std::size_t afterSmile = text.find("🙂") + std::string("🙂").size();
  EXPECT_EQ(SSMLProcessor::countWordsBeforeIndex(text, afterSmile), 2);  // the emoji is open
  const std::size_t afterApostrophe = text.find('\'') + 1;
  EXPECT_EQ(SSMLProcessor::countWordsBeforeIndex(text, afterApostrophe), 3);  // x' open: ' alone is a word
  EXPECT_EQ(SSMLProcessor::countWordsBeforeIndex(text, afterApostrophe + 2), 4);  // ' with a mark ends x
  EXPECT_EQ(SSMLProcessor::countWordsBeforeIndex(text, text.size()), 4);

  const auto result = SSMLProcessor::process("a <phoneme ph='x'>" + acute + "b</phoneme> c");
  ASSERT_EQ(result.phoneticOverrides.size(), 1u);
  EXPECT_EQ(result.phoneticOverrides[0].wordIndex, 1);  // the space it joins ends "a"
}

TEST(SSMLProcessorTest, ParserDefaultsTheAlphabetAndListsTheLastElementFirst) {
  const auto tags = SSMLTagParser::parse("<phoneme ph='a'>x</phoneme> <sub alias='b'>y</sub>");
  ASSERT_EQ(tags.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<SSMLParsedTag::Sub>(tags[0].type));
  const auto& phoneme = std::get<SSMLParsedTag::Phoneme>(tags[1].type);
  EXPECT_EQ(phoneme.alphabet, "ipa");
  EXPECT_EQ(tags[1].start, 0u);
}

TEST(SSMLProcessorTest, TokenizesPhonemesAndCountsWords) {
  EXPECT_EQ(SSMLProcessor::tokenizePhonemes("\t"), (std::vector<std::string>{""}));
  EXPECT_EQ(SSMLProcessor::tokenizePhonemes(" a  b "), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(SSMLProcessor::countWordsBeforeIndex("one, two three", 14), 2);
  EXPECT_EQ(SSMLProcessor::countWordsBeforeIndex("it\u2019s x", 8), 2);  // a curly apostrophe splits
}

}  // namespace
}  // namespace rivulet
