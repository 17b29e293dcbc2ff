// The NeuTTS prompt: its layout with and without an emotion marker, the text
// normalization both sides get, the 768-token window, the order in which missing special
// tokens are reported, speaker files (codes outside the codebook rejected) and the way
// back from generated tokens to codes. One small tokenizer file serves every case.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Rivulet/tts/neutts/NeuTtsBpeTokenizer.hpp"
#include "Rivulet/tts/neutts/NeuTtsError.hpp"
#include "Rivulet/tts/neutts/NeuTtsPrompt.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace rivulet {
namespace {

using Json = nlohmann::json;
using Ids = std::vector<std::int64_t>;
namespace P = NeuTtsPrompt;

// Builds prompts with a real tokenizer over a tiny vocabulary and compares the ids exactly.
// makeTokenizer writes a JSON file into a temporary folder and loads it back, leaving out chosen
// special tokens so that a test can provoke the error for a missing one. bytes and concat spell
// out the expected ids by hand. The id groups must stay apart: text uses 32 to 126, the markers
// 1001 to 1010, and speech 5000 to 70535.
constexpr std::int64_t kStart = 1001, kEnd = 1002, kSpeechStart = 1003, kSpeechEnd = 1004, kHappy = 1010,
                       kBase = 5000;

// Byte tokens (id = byte value for printable ASCII, the space symbol U+0120 is 32) and the
// special tokens, minus those named in `without`.
std::unique_ptr<NeuTtsBpeTokenizer> makeTokenizer(const testing_support::TemporaryDirectory& folder,
                                                  const std::vector<std::string>& without = {}) {
  Json vocab = Json::object();
  for (int byte = 33; byte < 127; ++byte) vocab[NeuTtsBpeTokenizer::byteChars()[byte]] = byte;
  vocab[NeuTtsBpeTokenizer::byteChars()[32]] = 32;
  const std::pair<std::string, std::int64_t> specials[] = {{"<|TEXT_PROMPT_START|>", kStart},
                                                           {"<|TEXT_PROMPT_END|>", kEnd},
                                                           {"<|SPEECH_GENERATION_START|>", kSpeechStart},
                                                           {"<|SPEECH_GENERATION_END|>", kSpeechEnd},
                                                           {"<|HAPPY|>", kHappy},
                                                           {"<|speech_0|>", kBase}};
  Json added = Json::array();
  for (const auto& [content, id] : specials)
    if (std::find(without.begin(), without.end(), content) == without.end())
      added.push_back(Json{{"content", content}, {"id", id}});
  // No merges are listed, so every byte stays a token of its own and the ids of a plain text are
  // its ASCII codes.
  const Json root{{"model", {{"vocab", vocab}, {"merges", Json::array()}}}, {"added_tokens", added}};
  // The name carries just the number of tokens left out, so two tokenizers in one folder must
  // differ in that count or the second file replaces the first.
  const auto path = folder / ("tokenizer" + std::to_string(without.size()) + ".json");
  testing_support::writeFile(path, root.dump());
  return std::make_unique<NeuTtsBpeTokenizer>(path);
}

// Expected ids for ASCII text, where id and byte value agree: "ok" gives 111, 107. The unsigned
// loop variable keeps a byte above 127 from turning into a negative id.
Ids bytes(const std::string& text) {
  Ids ids;
  for (unsigned char c : text) ids.push_back(c);
  return ids;
}

Ids concat(std::initializer_list<Ids> parts) {
  Ids all;
  for (const Ids& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

class NeuTtsPromptTest : public ::testing::Test {
 protected:
  // Must be declared before tokenizer_, whose initializer writes into this folder; members are
  // initialized in declaration order.
  testing_support::TemporaryDirectory folder_;
  std::unique_ptr<NeuTtsBpeTokenizer> tokenizer_ = makeTokenizer(folder_);
};

// The neutral form joins transcript and text with a space, while an emotion marker takes the place
// of that space: "Hi. ok" against "Hi.", 1010, "ok".
TEST_F(NeuTtsPromptTest, FramesTranscriptTextAndReferenceCodes) {
  const P::SpeakerReference reference{{7, 0, 65535}, "Hi."};
  // Both ends of the codebook, out of order, show that codes are shifted by the base and not
  // sorted: 7, 0, 65535 become 5007, 5000, 70535.
  const Ids codes{kBase + 7, kBase, kBase + 65535};
  const struct {
    const char* emotion;
    std::string text;
    Ids ids;
  } cases[] = {
      {"neutral", "ok", concat({{kStart}, bytes("Hi. ok"), {kEnd, kSpeechStart}, codes})},
      {"happy", "ok", concat({{kStart}, bytes("Hi."), {kHappy}, bytes("ok"), {kEnd, kSpeechStart}, codes})},
      // An empty text: the transcript and a trailing space, or the marker ending the text.
      {"neutral", "", concat({{kStart}, bytes("Hi. "), {kEnd, kSpeechStart}, codes})},
      {"happy", "", concat({{kStart}, bytes("Hi."), {kHappy}, {kEnd, kSpeechStart}, codes})},
      // Curly quotes become plain ones and full-width letters fold.
      {"neutral", "it\u2019s \u201C\uFF41\u201D",
       concat({{kStart}, bytes("Hi. it's \"a\""), {kEnd, kSpeechStart}, codes})},
  };
  for (const auto& c : cases)
    EXPECT_EQ(P::buildIds(*tokenizer_, c.text, reference, c.emotion), c.ids) << c.emotion << " " << c.text;

  // No reference codes: the prompt ends where generation starts.
  EXPECT_EQ(P::buildIds(*tokenizer_, "ok", {{}, "Hi."}, "neutral").back(), kSpeechStart);
}

TEST_F(NeuTtsPromptTest, WindowHoldsExactly768Ids) {
  // Start, the space symbol, end and generation start take four ids.
  P::SpeakerReference reference{Ids(764, 1), ""};
  EXPECT_EQ(P::buildIds(*tokenizer_, "", reference, "neutral").size(), 768U);
  // One more code makes 4 + 765 = 769 ids, the smallest prompt that must be refused.
  reference.codes.push_back(1);
  try {
    P::buildIds(*tokenizer_, "", reference, "neutral");
    ADD_FAILURE();
  } catch (const NeuTtsError& error) {
    EXPECT_EQ(error.kind(), NeuTtsError::Kind::promptTooLong);
    EXPECT_STREQ(error.what(), "Prompt is 769 tokens; prefill window is 768. Use shorter text.");
  }
}

// Some cases have two faults at once, and the message shows which check comes first: the emotion
// before its marker, the marker before the speech base, the base before the framing tokens. The
// "sad" case leaves nothing out because makeTokenizer adds no emotion marker other than the happy
// one.
TEST_F(NeuTtsPromptTest, ReportsTheEmotionThenTheFirstMissingToken) {
  const P::SpeakerReference reference{{1}, "a"};
  const struct {
    std::vector<std::string> without;
    const char* emotion;
    std::string message;  // empty: builds
  } cases[] = {
      {{},
       "Happy",
       "Unknown emotion 'Happy'. Available: angry, disgusted, fearful, happy, neutral, sad, surprised"},
      {{"<|speech_0|>"},
       "calm",
       "Unknown emotion 'calm'. Available: angry, disgusted, fearful, happy, neutral, sad, surprised"},
      {{}, "sad", "Special token <|SAD|> missing from tokenizer vocabulary"},
      {{"<|HAPPY|>", "<|speech_0|>"}, "happy", "Special token <|HAPPY|> missing from tokenizer vocabulary"},
      {{"<|HAPPY|>"}, "neutral", ""},
      {{"<|speech_0|>", "<|TEXT_PROMPT_START|>"},
       "neutral",
       "Special token <|speech_0|> missing from tokenizer vocabulary"},
      {{"<|TEXT_PROMPT_END|>", "<|SPEECH_GENERATION_START|>"},
       "neutral",
       "Special token <|TEXT_PROMPT_END|> missing from tokenizer vocabulary"},
      {{"<|SPEECH_GENERATION_START|>"},
       "neutral",
       "Special token <|SPEECH_GENERATION_START|> missing from tokenizer vocabulary"},
  };
  for (const auto& c : cases) {
    // A folder per case, because several cases leave out the same number of tokens and would share
    // a file name.
    testing_support::TemporaryDirectory folder;
    const auto tokenizer = makeTokenizer(folder, c.without);
    try {
      P::buildIds(*tokenizer, "x", reference, c.emotion);
      EXPECT_EQ(c.message, "") << c.emotion;
    } catch (const NeuTtsError& error) {
      EXPECT_EQ(error.what(), c.message) << c.emotion;
    }
  }
}

TEST_F(NeuTtsPromptTest, ExtractCodesKeepsOnlySpeechTokens) {
  // Ids on either side of the speech range mark its limits: 70535 gives code 65535, while 70536
  // and 4999 are dropped along with the text and end tokens.
  EXPECT_EQ(
      P::extractCodes(*tokenizer_, {kBase + 5, 'a', kSpeechEnd, kBase + 65535, kBase + 65536, kBase - 1}),
      (Ids{5, 65535}));
  EXPECT_EQ(P::extractCodes(*tokenizer_, {}), Ids{});
  const auto without = makeTokenizer(folder_, {"<|speech_0|>"});
  // Without the base no id can be turned into a code, so this is an error and not an empty result.
  EXPECT_THROW(P::extractCodes(*without, {1}), NeuTtsError);
}

TEST(NeuTtsSpeakerReferenceTest, ParsesTheFileFormAndRejectsAnythingElse) {
  EXPECT_EQ(
      P::parseSpeakerReference(R"({"codes": [0, 65535, 12], "text": "Hello", "extra": 1})", "emily.json"),
      (P::SpeakerReference{{0, 65535, 12}, "Hello"}));
  EXPECT_EQ(P::parseSpeakerReference(R"({"text": "", "codes": []})", "emily.json"),
            (P::SpeakerReference{{}, ""}));
  // Among these, 65536 and -1 lie one step outside the code range, and 1.5 must not be cut to 1.
  // Input that is no JSON object, or no JSON at all, has to end in the same error kind.
  const char* invalid[] = {
      R"({"codes": [1, 2]})",
      R"({"codes": [1, "2"], "text": "a"})",
      R"({"codes": [65536], "text": "a"})",
      R"({"codes": [-1], "text": "a"})",
      R"({"codes": [1.5], "text": "a"})",
      R"({"codes": 3, "text": "a"})",
      R"({"codes": [], "text": 3})",
      R"([1, 2])",
      "<html>Not Found</html>",
      "",
  };
  for (const char* text : invalid) {
    try {
      P::parseSpeakerReference(text, "emily.json");
      ADD_FAILURE() << text;
    } catch (const NeuTtsError& error) {
      EXPECT_EQ(error.kind(), NeuTtsError::Kind::invalidSpeakerReference) << text;
      EXPECT_NE(std::string(error.what()).find("emily.json"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace rivulet
