/*
 * Runs TextDecoder against a scripted model whose prediction for each step is chosen by the test,
 * so prompts, cache contents and stop rules can be compared as exact values. A typical test takes
 * a decoder from a ScriptedDecoderModel, prepares inputs, may prefill them with the prompt the
 * options ask for, then runs decodeText or detectLanguage with a greedy sampler. The inputs are
 * mutable state shared with the result: decoding writes into their arrays, so a second decode
 * starts from newly prepared ones. Afterwards the result is checked against the calls the model
 * recorded. Errors are compared by message, so rewording one in the decoder breaks tests here.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include "Susurra/core/WhisperError.hpp"
#include "Susurra/decoder/TextDecoder.hpp"
#include "Susurra/sampling/GreedyTokenSampler.hpp"
#include "tests/Susurra/support/ScriptedDecoderModel.hpp"

namespace susurra {
namespace {

using platform::Float16;
using platform::MultiArray;
using platform::MultiArrayDataType;
using test::FakeWhisperTokenizer;
using test::ScriptedDecoderModel;
using test::ScriptedDecoderSetup;

constexpr std::int64_t kSot = 50258, kEot = 50257, kTranscribe = 50359, kTranslate = 50358;
// Timestamp tokens count up from kTime0 in steps of 0.02 seconds, so kTime0 + 10 is the 0.20 mark
// used further down.
constexpr std::int64_t kNoTimestamps = 50363, kTime0 = 50364, kPrevious = 50361;

// Turns a thrown WhisperError into its message so that one EXPECT_EQ checks both that a call
// failed and why. Other exception types pass through and fail the test. A call that does not throw
// yields "no error", which then shows up as a readable mismatch.
std::string messageOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const WhisperError& error) {
    return error.message();
  }
  return "no error";
}

// The temperature goes through half precision, which matters for the value a result reports later.
// Tests hold the sampler in a local variable, since decodeText and detectLanguage are handed the
// sampler itself and not a description of it.
GreedyTokenSampler greedy(float temperature = 0) {
  return GreedyTokenSampler(Float16::fromFloat(temperature), kEot, DecodingOptions());
}

// Options of a plain decode: no timestamps, no thresholds that could fire by accident.
DecodingOptions plainOptions() {
  DecodingOptions options;
  options.withoutTimestamps = true;
  return options;
}

// Compares exactly, without a tolerance. That works for the mask values searched here, since 0, 1
// and -10000 are all representable in half precision. The index is the flat one, which equals the
// cache position for a mask with a single row.
std::vector<std::int64_t> positionsWith(const MultiArray& mask, double value) {
  std::vector<std::int64_t> positions;
  for (std::int64_t i = 0; i < mask.count(); ++i) {
    if (mask.value(i) == value) positions.push_back(i);
  }
  return positions;
}

TEST(TextDecoderModelTest, WithoutModelSizesAreAbsentAndCallsFailOrAnswerNothing) {
  TextDecoder decoder;
  EXPECT_FALSE(decoder.supportsWordTimestamps());
  EXPECT_FALSE(decoder.logitsSize() || decoder.kvCacheEmbedDim() || decoder.kvCacheMaxSequenceLength() ||
               decoder.windowSize() || decoder.embedSize());
  EXPECT_EQ(messageOf([&] { decoder.prepareDecoderInputs({kSot}); }), "Unable to determine kvCacheEmbedDim");
  // With no model set there is nothing to run, so one single-element array can stand for all seven
  // inputs. Both overloads answer with an empty output and do not throw.
  const MultiArray one({1}, MultiArrayDataType::int32);
  const auto output =
      decoder.predictLogits(TextDecoderMLMultiArrayInputType{one, one, one, one, one, one, one});
  EXPECT_FALSE(output.logits);
  EXPECT_FALSE(output.cache);
  EXPECT_FALSE(decoder.predictLogits(one, one, one, one, one, one, one));
  // The order of the checks is visible here: with neither tokenizer nor model the tokenizer is
  // reported, and once it is set the same call gets as far as the logits size.
  auto sampler = greedy();
  EXPECT_EQ(messageOf([&] { decoder.detectLanguage(one, nullptr, sampler, {}, Float16{}); }),
            "Tokenizer is unavailable");
  decoder.setTokenizer(std::make_shared<FakeWhisperTokenizer>());
  EXPECT_EQ(messageOf([&] { decoder.detectLanguage(one, nullptr, sampler, {}, Float16{}); }),
            "Failed to read logits size from model");
}

TEST(TextDecoderModelTest, SizesComeFromTheModelAndPreparedInputsHaveTheirShapesAndMasks) {
  // The three sizes differ from each other, so a swapped dimension shows in the array shapes
  // below.
  ScriptedDecoderModel scripted({.embedDim = 6, .maxLength = 448, .window = 10});
  auto decoder = scripted.makeDecoder();
  EXPECT_TRUE(decoder->supportsWordTimestamps());
  EXPECT_EQ(decoder->logitsSize(), 51865);
  EXPECT_EQ(decoder->kvCacheEmbedDim(), 6);
  EXPECT_EQ(decoder->kvCacheMaxSequenceLength(), 448);
  EXPECT_EQ(decoder->windowSize(), 10);
  EXPECT_EQ(decoder->embedSize(), 6);

  // The decoder hands inputs out through a base type; the cast reaches the arrays that the loop
  // reads and writes.
  auto inputs = std::dynamic_pointer_cast<DecodingInputs>(decoder->prepareDecoderInputs({kSot}));
  ASSERT_TRUE(inputs);
  EXPECT_EQ(inputs->initialPrompt(), std::vector<std::int64_t>{kSot});
  EXPECT_EQ(inputs->keyCache().shape(), (std::vector<std::int64_t>{1, 6, 1, 448}));
  EXPECT_EQ(inputs->alignmentWeights().shape(), (std::vector<std::int64_t>{448, 10}));
  EXPECT_EQ(inputs->decoderKeyPaddingMask().dataType(), MultiArrayDataType::float16);
  // In the update mask, 1 marks the position the next step writes. In the padding mask, 0 marks a
  // position that may be attended to and -10000 one that may not, so a fresh cache of 448
  // positions has one usable and 447 blocked.
  EXPECT_EQ(positionsWith(inputs->kvCacheUpdateMask(), 1), std::vector<std::int64_t>{0});
  EXPECT_EQ(positionsWith(inputs->decoderKeyPaddingMask(), 0), std::vector<std::int64_t>{0});
  EXPECT_EQ(positionsWith(inputs->decoderKeyPaddingMask(), -10000).size(), 447u);

  // Stale positions 224 on keep what they hold; the first 224 are rewound.
  inputs->decoderKeyPaddingMask().setValue(5, 0);
  // Position 5 lies inside the rewound range and must return to -10000. Position 300 lies outside
  // it and must keep its 0, which is why the list after the reset is {0, 300}.
  inputs->decoderKeyPaddingMask().setValue(300, 0);
  inputs->kvCacheUpdateMask().setValue(0, 0);
  inputs->kvCacheUpdateMask().setValue(7, 1);
  inputs->cacheLength().setValue(0, 9);
  inputs->reset(224);
  EXPECT_EQ(positionsWith(inputs->kvCacheUpdateMask(), 1), std::vector<std::int64_t>{0});
  EXPECT_EQ(positionsWith(inputs->decoderKeyPaddingMask(), 0), (std::vector<std::int64_t>{0, 300}));
  EXPECT_EQ(inputs->cacheLength().value(0), 0);

  // A cache of 100 positions is refused while the inputs are prepared, so a decode never starts on
  // a cache that is shorter than the 224 positions required.
  ScriptedDecoderModel shortCache({.maxLength = 100});
  EXPECT_EQ(messageOf([&] { shortCache.makeDecoder()->prepareDecoderInputs({kSot}); }),
            "The key-value cache holds fewer than 224 positions");
}

// One row of the prefill table. Null options mean the caller passed none, which is different from
// default options: without any, the prompt stays the start token alone, with defaults a timestamp
// token follows it. The expected list is the whole prompt, not just the added part.
struct PrefillCase {
  const char* name;
  bool multilingual;
  std::optional<DecodingOptions> options;
  std::vector<std::int64_t> expected;
};

// Starts from default options and lets the callback change some, so that a table row can build its
// options within an expression.
DecodingOptions with(const std::function<void(DecodingOptions&)>& change) {
  DecodingOptions options;
  change(options);
  return options;
}

TEST(TextDecoderModelTest, PrefillBuildsThePromptTheOptionsAskFor) {
  // The 39 leading sevens are ordinary tokens and the other 111 entries are special ones. If the
  // special tokens were filtered out before the list is cut to its last 111, the sevens would move
  // up and appear in the prompt.
  std::vector<std::int64_t> previous(150, 60000);  // only the last 111 count
  for (int i = 0; i < 39; ++i) previous[static_cast<std::size_t>(i)] = 7;
  // Exactly 111 ordinary tokens, which fills the allowance for previous text without anything
  // being cut.
  std::vector<std::int64_t> longPrevious(111, 5);
  // The prefix tokens are numbered 1000 to 1119, so the finished prompt tells which of them were
  // kept.
  std::vector<std::int64_t> prefix(120);
  for (int i = 0; i < 120; ++i) prefix[static_cast<std::size_t>(i)] = 1000 + i;

  const std::vector<PrefillCase> cases = {
      {"no options", true, std::nullopt, {kSot}},
      {"English-only model ignores language and task",
       false,
       with([](auto& o) {
         o.language = "fr";
         o.task = DecodingTask::translate;
       }),
       {kSot, kTime0}},
      {"French transcription without timestamps",
       true,
       with([](auto& o) {
         o.language = "fr";
         o.withoutTimestamps = true;
       }),
       {kSot, FakeWhisperTokenizer::kFrench, kTranscribe, kNoTimestamps}},
      {"translation, default language",
       true,
       with([](auto& o) { o.task = DecodingTask::translate; }),
       {kSot, FakeWhisperTokenizer::kEnglish, kTranslate, kTime0}},
      {"unknown language falls back to English",
       true,
       with([](auto& o) { o.language = "yy"; }),
       {kSot, FakeWhisperTokenizer::kEnglish, kTranscribe, kTime0}},
      {"previous text of special tokens only adds nothing",
       false,
       with([&](auto& o) { o.promptTokens = previous; }),
       {kSot, kTime0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own model and decoder, so the multilingual flag of one case cannot leak
    // into the next.
    ScriptedDecoderModel scripted({});
    auto decoder = scripted.makeDecoder();
    decoder->setIsModelMultilingual(c.multilingual);
    auto inputs = decoder->prefillDecoderInputs(decoder->prepareDecoderInputs({kSot}), c.options);
    EXPECT_EQ(inputs->initialPrompt(), c.expected);
  }

  // Previous text before the start token, then as many prefix tokens as the 222 limit allows.
  ScriptedDecoderModel scripted({});
  auto decoder = scripted.makeDecoder();
  auto options = with([&](auto& o) {
    o.promptTokens = longPrevious;
    o.prefixTokens = prefix;
  });
  const auto prompt =
      decoder->prefillDecoderInputs(decoder->prepareDecoderInputs({kSot}), options)->initialPrompt();
  // The 114 are one previous-text marker, 111 previous tokens, the start token and the first
  // timestamp. That leaves 222 - 114 = 108 places for the prefix, whose oldest 12 tokens are
  // dropped, so the first one kept is 1012.
  ASSERT_EQ(prompt.size(), 114u + 108u);
  EXPECT_EQ(prompt[0], kPrevious);
  EXPECT_EQ(prompt[112], kSot);
  EXPECT_EQ(prompt[113], kTime0);
  EXPECT_EQ(prompt[114], 1000 + 120 - 108);  // the last 108 prefix tokens
  EXPECT_EQ(prompt.back(), 1119);

  // Prefilling has to look up special tokens, so with options present a missing tokenizer is an
  // error, not a shorter prompt.
  decoder->setTokenizer(nullptr);
  EXPECT_EQ(messageOf([&] { decoder->prefillDecoderInputs(decoder->prepareDecoderInputs({kSot}), options); }),
            "Tokenizer is unavailable");
}

TEST(TextDecoderModelTest, CacheCopiesWriteEveryRowAtTheInsertPositionsAndRefuseBadLayouts) {
  // Three rows of eight cache positions each, with slices that carry two new positions per row.
  MultiArray keys({1, 3, 1, 8}, MultiArrayDataType::float16);
  MultiArray values({1, 3, 1, 8}, MultiArrayDataType::float16);
  MultiArray keySlice({1, 3, 1, 2}, MultiArrayDataType::float16);
  MultiArray valueSlice({1, 3, 1, 2}, MultiArrayDataType::float16);
  for (std::int64_t j = 0; j < 3; ++j) {
    for (std::int64_t i = 0; i < 2; ++i) {
      // Row j holds 10j + 1 and 10j + 2, so 1 and 2, then 11 and 12, then 21 and 22. Values are
      // the negated keys. A row written to the wrong place or a mix-up of keys and values
      // therefore changes a number that is checked.
      keySlice.setValue({0, j, 0, i}, 10 * j + i + 1);
      valueSlice.setValue({0, j, 0, i}, -(10 * j + i + 1));
    }
  }
  TextDecoding::updateKVCache(keys, keySlice, values, valueSlice, 5);
  for (std::int64_t j = 0; j < 3; ++j) {
    for (std::int64_t p = 0; p < 8; ++p) {
      // Inserting a slice of width 2 at position 5 touches positions 5 and 6 and leaves the other
      // six at zero. Where 0 is expected, negating it gives -0.0, which still compares equal.
      const double expected = p == 5 ? 10 * j + 1 : p == 6 ? 10 * j + 2 : 0;
      EXPECT_EQ(keys.value({0, j, 0, p}), expected) << j << "," << p;
      EXPECT_EQ(values.value({0, j, 0, p}), -expected) << j << "," << p;
    }
  }
  const auto rejected = [&](MultiArray& k, const MultiArray& ks, MultiArray& v, const MultiArray& vs,
                            std::int64_t at) {
    return messageOf([&] { TextDecoding::updateKVCache(k, ks, v, vs, at); });
  };
  // Each refusal breaks one rule: the value slice is three wide while the key slice is two, a
  // two-wide slice at position 7 would end past the eighth position, and float32 slices do not
  // match float16 caches.
  MultiArray wideSlice({1, 3, 1, 3}, MultiArrayDataType::float16);
  MultiArray floatSlice({1, 3, 1, 2}, MultiArrayDataType::float32);
  EXPECT_EQ(rejected(keys, keySlice, values, wideSlice, 0), "Invalid model output");
  EXPECT_EQ(rejected(keys, keySlice, values, valueSlice, 7), "Invalid model output");
  EXPECT_EQ(rejected(keys, floatSlice, values, floatSlice, 0), "Invalid model output");

  MultiArray alignment({4, 3}, MultiArrayDataType::float16);
  MultiArray row({1, 3}, MultiArrayDataType::float16);
  row.setValue(1, 0.5);
  // The weights for token index 1 go to row 2, one below the index, because row 0 has no step of
  // its own. Index 3 would need a fifth row in an array of four, hence the refusal.
  TextDecoding::updateAlignmentWeights(alignment, row, 1);
  EXPECT_EQ(alignment.value({2, 1}), 0.5);
  EXPECT_EQ(alignment.value({1, 1}), 0);
  EXPECT_EQ(messageOf([&] { TextDecoding::updateAlignmentWeights(alignment, row, 3); }),
            "Invalid model output");
}

TEST(TextDecoderLoopTest, FeedsThePromptThenSampledTokensAndAdvancesTheCacheEveryStep) {
  // Prompt of four, three text tokens, then end of text.
  ScriptedDecoderModel scripted({.script = test::tokenTable({1, 1, 1, 100, 101, 102, kEot})});
  // The table is indexed by step. The first three predictions are thrown away because the next
  // prompt token is already known. Step 3 feeds the last prompt token, so its prediction, 100, is
  // the first that is kept.
  auto decoder = scripted.makeDecoder();
  decoder->setIsModelMultilingual(true);
  auto inputs = decoder->prefillDecoderInputs(decoder->prepareDecoderInputs({kSot}), plainOptions());
  auto sampler = greedy();
  const DecodingResult result =
      decoder->decodeText(scripted.encoderOutput(), inputs, sampler, plainOptions());

  const std::vector<std::int64_t> prompt{kSot, FakeWhisperTokenizer::kEnglish, kTranscribe, kNoTimestamps};
  EXPECT_EQ(result.tokens, (std::vector<std::int64_t>{kSot, FakeWhisperTokenizer::kEnglish, kTranscribe,
                                                      kNoTimestamps, 100, 101, 102, kEot}));
  EXPECT_EQ(result.text,
            "<|startoftranscript|><|en|><|transcribe|><|notimestamps|> w100 w101 w102<|endoftext|>");
  EXPECT_EQ(result.language, "en");
  // There is one log probability entry for each token in the list, prompt and closing token
  // included, so indices into both lists match.
  ASSERT_EQ(result.tokenLogProbs.size(), 8u);
  EXPECT_EQ(result.tokenLogProbs[4].at(100), result.tokenLogProbs[4].begin()->second);
  EXPECT_NEAR(result.tokenLogProbs[4].at(100), -1.07e-4, 1e-5);
  EXPECT_EQ(result.tokenLogProbs[7].at(kEot), 0.0f);  // closed by finalize, not sampled
  // The sum has three sampled tokens in it, as the prompt and the closing token add 0, but it is
  // divided by the full length of eight. That gives about -4e-5, not the -1.07e-4 of a single
  // token.
  EXPECT_NEAR(result.avgLogProb, 3 * -1.07e-4 / 8, 1e-5);
  EXPECT_EQ(result.temperature, 0.0f);
  EXPECT_FALSE(result.fallback);
  ASSERT_TRUE(result.timings);
  // Seven model calls but six cache updates: the step that predicts the end token leaves the loop
  // before its keys and values are written.
  EXPECT_EQ(result.timings->totalDecodingLoops, 7);
  EXPECT_EQ(result.timings->totalKVUpdateRuns, 6);
  // The time starts at the largest double and is replaced once a first token exists.
  EXPECT_LT(result.timings->firstTokenTime, std::numeric_limits<double>::max());

  const auto calls = scripted.calls();
  ASSERT_EQ(calls.size(), 7u);
  const std::vector<std::int64_t> fed{
      kSot, FakeWhisperTokenizer::kEnglish, kTranscribe, kNoTimestamps, 100, 101, 102};
  for (std::size_t t = 0; t < calls.size(); ++t) {
    SCOPED_TRACE(t);
    EXPECT_EQ(calls[t].inputId, fed[t]);
    // At step t the cache holds t earlier positions and the current one is written at index t, so
    // t + 1 positions are usable. If the masks and the length drifted apart, the model would read
    // empty positions or overwrite filled ones.
    EXPECT_EQ(calls[t].cacheLength, static_cast<std::int64_t>(t));
    EXPECT_EQ(calls[t].usablePositions, static_cast<std::int64_t>(t) + 1);
    EXPECT_EQ(calls[t].updatePosition, static_cast<std::int64_t>(t));
    // The scripted model marks the key it returns at step p with p + 1, plus 0.75 in the last row.
    // At step 3 the cache must therefore begin with 1, 2, 3, which shows that earlier updates
    // reached the first and the last row.
    for (std::size_t p = 0; p < t; ++p) {
      EXPECT_EQ(calls[t].keyRow0[p], static_cast<float>(p + 1));
      EXPECT_EQ(calls[t].keyRowLast[p], static_cast<float>(p + 1) + 0.75f);
    }
  }
  // The result shares the inputs' arrays, and alignment row r + 1 holds the weights of step r.
  ASSERT_TRUE(result.cache && result.cache->alignmentWeights);
  auto decoding = std::dynamic_pointer_cast<DecodingInputs>(inputs);
  EXPECT_TRUE(result.cache->keyCache->isSameStorage(decoding->keyCache()));
  EXPECT_EQ(result.cache->alignmentWeights->value({3, 2}), 1.0);
  EXPECT_EQ(result.cache->alignmentWeights->value({0, 0}), 0.0);
}

TEST(TextDecoderLoopTest, StopRulesAndTheirVerdicts) {
  // Decodes once and returns the result with the number of model calls. The prompt goes in as
  // given, without prefilling, so each scenario controls its exact length. The model is local to
  // the lambda, so its calls are counted before it is destroyed.
  auto decode = [](ScriptedDecoderSetup setup, std::vector<std::int64_t> prompt, DecodingOptions options,
                   float temperature = 0) {
    ScriptedDecoderModel scripted(std::move(setup));
    auto decoder = scripted.makeDecoder();
    auto inputs = decoder->prepareDecoderInputs(prompt);
    auto sampler = greedy(temperature);
    auto result = decoder->decodeText(scripted.encoderOutput(), inputs, sampler, options);
    return std::make_pair(result, scripted.calls().size());
  };

  // A step bound of 0 makes no model call.
  auto zero = plainOptions();
  zero.sampleLength = 0;
  auto [bare, bareCalls] = decode({}, {kSot}, zero);
  EXPECT_EQ(bareCalls, 0u);
  // Even without a single step the token list is closed with the end token, and the first token
  // time keeps its starting value.
  EXPECT_EQ(bare.tokens, (std::vector<std::int64_t>{kSot, kEot}));
  EXPECT_EQ(bare.timings->totalDecodingLoops, 0);
  EXPECT_EQ(bare.timings->firstTokenTime, std::numeric_limits<double>::max());

  // An improbable first token stops at once, unappended, and asks for a fallback.
  auto [low, lowCalls] =
      decode({.script = test::tokenTable({5, 6}, 0.0f)}, {kSot, kNoTimestamps}, plainOptions());
  // Two calls feed the two prompt tokens, and the second one yields the first sampled token. With
  // a scripted logit of 0 that token has no lead over the rest of the vocabulary, so its log
  // probability is near -ln(51865), about -10.9, and falls below the default threshold.
  EXPECT_EQ(lowCalls, 2u);
  EXPECT_EQ(low.tokens, (std::vector<std::int64_t>{kSot, kNoTimestamps, kEot}));
  ASSERT_TRUE(low.fallback);
  EXPECT_TRUE(low.fallback->needsFallback);
  EXPECT_EQ(low.fallback->fallbackReason, "firstTokenLogProbThreshold");
  EXPECT_EQ(low.timings->totalDecodingLoops, 2);

  // Completion reported while the prompt is fed is ignored.
  auto [early, earlyCalls] =
      decode({.script = test::tokenTable({kEot, kEot, 42, kEot})}, {kSot, 7, kNoTimestamps}, plainOptions());
  // Steps 0 and 1 predict the end token while prompt tokens are still waiting, step 2 gives 42 and
  // step 3 ends the window, which makes four calls.
  EXPECT_EQ(early.tokens, (std::vector<std::int64_t>{kSot, 7, kNoTimestamps, 42, kEot}));
  EXPECT_EQ(earlyCalls, 4u);

  // The sample length bounds the steps; the list is closed by finalize.
  auto bounded = plainOptions();
  // Steps 0, 1 and 2 produce 200, 201 and 202, then the bound stops the loop. The model never
  // predicts an end token here, yet the result still has one.
  bounded.sampleLength = 3;
  auto [cut, cutCalls] =
      decode({.script = [](std::int64_t p, std::int64_t) { return test::ScriptedPrediction{200 + p}; }},
             {kSot}, bounded);
  EXPECT_EQ(cutCalls, 3u);
  EXPECT_EQ(cut.tokens, (std::vector<std::int64_t>{kSot, 200, 201, 202, kEot}));

  // A negative no-speech threshold makes every window silence, without fallback.
  auto silent = plainOptions();
  // A probability cannot be below 0, so it exceeds -0.5 whatever the model answers. The silence
  // verdict is set but does not ask for another attempt, so callers have to read needsFallback and
  // not just test whether a verdict exists.
  silent.noSpeechThreshold = -0.5f;
  auto [quiet, quietCalls] = decode({.script = test::tokenTable({42})}, {kSot}, silent);
  ASSERT_TRUE(quiet.fallback);
  EXPECT_FALSE(quiet.fallback->needsFallback);
  EXPECT_EQ(quiet.fallback->fallbackReason, "silence");

  // The reported temperature is the half-precision one rounded to three decimals.
  auto [warm, warmCalls] = decode({.script = test::tokenTable({42})}, {kSot}, plainOptions(), 0.2f);
  // The nearest half-precision number to 0.2 is about 0.19995. Unrounded, it would not compare
  // equal to 0.2f.
  EXPECT_EQ(warm.temperature, 0.2f);
}

TEST(TextDecoderLoopTest, ATimestampTheModelChoseBeforeTheClosingPromptTimestampIsKept) {
  // Prompt [sot, <|0.00|>]: at step 0 the model predicts <|0.20|>, which replaces <|0.00|>.
  ScriptedDecoderModel scripted(
      {.script = test::tokenTable({kTime0 + 10, 42, kTime0 + 20, kTime0 + 20, kEot})});
  auto decoder = scripted.makeDecoder();
  // Default options leave timestamps on, so prefilling closes the prompt with kTime0, the token
  // that the model's own choice may replace.
  auto inputs = decoder->prefillDecoderInputs(decoder->prepareDecoderInputs({kSot}), DecodingOptions());
  auto sampler = greedy();
  DecodingOptions options;
  const auto result = decoder->decodeText(scripted.encoderOutput(), inputs, sampler, options);
  EXPECT_EQ(result.tokens,
            (std::vector<std::int64_t>{kSot, kTime0 + 10, 42, kTime0 + 20, kTime0 + 20, kEot}));
  // The replacement must also be what is fed at step 1. Otherwise the model would continue from
  // 0.00 while the result claims 0.20.
  EXPECT_EQ(scripted.calls()[1].inputId, kTime0 + 10);
}

TEST(TextDecoderLoopTest, ACallbackAnsweringFalseAfterThePromptStopsTheWindow) {
  ScriptedDecoderModel scripted(
      {.script = [](std::int64_t p, std::int64_t) { return test::ScriptedPrediction{300 + p}; }});
  auto decoder = scripted.makeDecoder();
  auto inputs = decoder->prepareDecoderInputs({kSot, 7, kNoTimestamps});
  auto sampler = greedy();
  // Atomic because the callback runs apart from the decoding loop and may touch these from another
  // thread.
  std::atomic<int> reports{0};
  std::atomic<bool> sawPromptReport{false};
  const TranscriptionCallback callback = [&](const TranscriptionProgress& progress) -> std::optional<bool> {
    ++reports;
    // Up to three tokens means the prompt is still being fed. Answering false here checks that an
    // early stop request is dropped and does not linger until the prompt is done.
    if (progress.tokens.size() <= 3) {
      sawPromptReport = true;
      return false;  // during the prompt: no effect
    }
    EXPECT_EQ(progress.windowId, 0);
    EXPECT_EQ(progress.text.substr(0, 21), "<|startoftranscript|>");
    // An empty answer means carry on and false asks for a stop, which is requested from six tokens
    // on.
    return progress.tokens.size() >= 6 ? std::optional(false) : std::nullopt;
  };
  const auto result =
      decoder->decodeText(scripted.encoderOutput(), inputs, sampler, plainOptions(), callback);
  EXPECT_TRUE(sawPromptReport);
  // Reports run apart from the loop, so the stop lands at some later step, well before the bound.
  EXPECT_GE(result.tokens.size(), 7u);
  EXPECT_LT(result.tokens.size(), 100u);
  EXPECT_EQ(result.tokens.back(), kEot);
  // One report is made for each model call. The equality holds only if outstanding reports have
  // finished when decodeText returns, which matters as well because the callback captures locals
  // of this test by reference.
  EXPECT_EQ(reports.load(), static_cast<int>(scripted.calls().size()));
}

TEST(TextDecoderLoopTest, ErrorsEndTheDecode) {
  ScriptedDecoderModel scripted({.script = test::tokenTable({42, 43})});
  auto decoder = scripted.makeDecoder();
  auto sampler = greedy();
  // Preparing inputs accepts an empty prompt; the refusal comes from decodeText.
  auto inputs = decoder->prepareDecoderInputs({});
  EXPECT_EQ(
      messageOf([&] { decoder->decodeText(scripted.encoderOutput(), inputs, sampler, plainOptions()); }),
      "Initial prompt must not be empty");

  // A model without key updates gives invalid output; one without logits cannot be decoded.
  auto missing = [&](const char* dropped) {
    platform::ModelDescription description = scripted.model()->modelDescription();
    std::erase_if(description.outputs, [&](const auto& feature) { return feature.name == dropped; });
    auto model = std::make_shared<testing_support::FakeModel>(
        description,
        [&, dropped](const platform::FeatureProvider& input, testing_support::FakeModelState* state) {
          auto outputs = scripted.model()->prediction(input).dictionary();
          outputs.erase(dropped);
          (void)state;
          return outputs;
        });
    auto broken = scripted.makeDecoder();
    broken->setModel(model);
    auto brokenInputs = broken->prepareDecoderInputs({kSot});
    return messageOf(
        [&] { broken->decodeText(scripted.encoderOutput(), brokenInputs, sampler, plainOptions()); });
  };
  EXPECT_EQ(missing("key_cache_updates"), "Invalid model output");
  EXPECT_EQ(missing("logits"), "Unable to decode logits");

  // The inputs still have the empty prompt from above, so this also shows that the tokenizer is
  // checked before the prompt.
  decoder->setTokenizer(nullptr);
  EXPECT_EQ(
      messageOf([&] { decoder->decodeText(scripted.encoderOutput(), inputs, sampler, plainOptions()); }),
      "Tokenizer is unavailable");
}

// A model that keeps a window's cross-attention in a state gets one state for every call
// of a decode, a fresh one for each decode, one for a language detection's call, and a
// fresh one when the model is replaced during a decode; a model declaring none gets none.
TEST(TextDecoderLoopTest, EachDecodeGivesTheModelOneWindowStateForAllItsCalls) {
  const auto earlierCalls = [](const std::vector<test::ScriptedCall>& calls) {
    std::vector<std::int64_t> seen;
    // The count says how many calls the state handed in had already served, with -1 for a call
    // that got no state. A 0 therefore marks the first use of a new state.
    for (const auto& call : calls) seen.push_back(call.earlierCallsInWindow);
    return seen;
  };
  for (const bool withState : {true, false}) {
    SCOPED_TRACE(withState);
    ScriptedDecoderModel scripted(
        {.withWindowState = withState, .script = test::tokenTable({1, 1, 1, 100, 101, kEot})});
    auto decoder = scripted.makeDecoder();
    decoder->setIsModelMultilingual(true);
    // Both decodes use the same decoder, so a state kept from the first would make the second
    // start at 6 instead of 0.
    for (int decode = 0; decode < 2; ++decode) {
      auto inputs = decoder->prefillDecoderInputs(decoder->prepareDecoderInputs({kSot}), plainOptions());
      auto sampler = greedy();
      decoder->decodeText(scripted.encoderOutput(), inputs, sampler, plainOptions());
    }
    auto sampler = greedy();
    decoder->detectLanguage(scripted.encoderOutput(), decoder->prepareDecoderInputs({kSot}), sampler, {},
                            Float16{});
    // Six calls for each of the two decodes and one for the detection make 13.
    const std::vector<std::int64_t> expected =
        withState ? std::vector<std::int64_t>{0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 0}
                  : std::vector<std::int64_t>(13, -1);
    EXPECT_EQ(earlierCalls(scripted.calls()), expected);
  }

  // The model replaced during its third call: the state the first made is not given to the
  // second, which starts one of its own.
  ScriptedDecoderModel second(
      {.withWindowState = true, .script = test::tokenTable({1, 1, 1, 100, 101, kEot})});
  // Declared ahead of the first model because that model's script captures it by reference. It is
  // assigned below, before decodeText first runs the script.
  std::shared_ptr<TextDecoder> decoder;
  const auto table = test::tokenTable({1, 1, 1, 100, 101, kEot});
  ScriptedDecoderModel first({.withWindowState = true, .script = [&](std::int64_t position, std::int64_t id) {
                                // The swap happens inside the third call, which the first model
                                // still answers. Steps 3, 4 and 5 go to the second model, whose
                                // table gives 100, 101 and the end token at those positions.
                                if (position == 2) decoder->setModel(second.model());
                                return table(position, id);
                              }});
  decoder = first.makeDecoder();
  decoder->setIsModelMultilingual(true);
  auto inputs = decoder->prefillDecoderInputs(decoder->prepareDecoderInputs({kSot}), plainOptions());
  auto sampler = greedy();
  decoder->decodeText(first.encoderOutput(), inputs, sampler, plainOptions());
  EXPECT_EQ(earlierCalls(first.calls()), (std::vector<std::int64_t>{0, 1, 2}));
  // Counts starting at 0 show a new state; the first model's state carried over would give 3, 4,
  // 5.
  EXPECT_EQ(earlierCalls(second.calls()), (std::vector<std::int64_t>{0, 1, 2}));
}

TEST(TextDecoderLanguageTest, DetectsOneLanguageTokenAndFallsBackToEnglishForUnsupportedCodes) {
  // The language and the key of its probability are separate fields because they can differ: an
  // unsupported code is reported as English while the probability stays under the detected code.
  struct Case {
    std::int64_t sampled;
    const char* language;
    const char* key;
  };
  for (const Case c : {Case{FakeWhisperTokenizer::kGerman, "de", "de"},
                       Case{FakeWhisperTokenizer::kUnsupported, "en", "xx"}}) {
    // Every other logit is 0; only language tokens survive the filter.
    ScriptedDecoderModel scripted({.script = [&](std::int64_t, std::int64_t) {
      return test::ScriptedPrediction{c.sampled, 5.0f};
    }});
    auto decoder = scripted.makeDecoder();
    auto inputs = decoder->prepareDecoderInputs({kSot});
    auto sampler = greedy();
    const auto result = decoder->detectLanguage(scripted.encoderOutput(), inputs, sampler, {}, Float16{});
    EXPECT_EQ(result.language, c.language);
    ASSERT_EQ(result.languageProbs.size(), 1u);
    EXPECT_TRUE(result.languageProbs.contains(c.key));
    // Detection yields a language and its probability but no transcript, so tokens and text stay
    // empty and no decoding loop is counted.
    EXPECT_TRUE(result.tokens.empty());
    EXPECT_EQ(result.text, "");
    ASSERT_TRUE(result.timings);
    EXPECT_EQ(result.timings->totalDecodingLoops, 0);
    EXPECT_EQ(scripted.calls().at(0).inputId, kSot);
    // The cache is never written by a detection.
    EXPECT_EQ(std::dynamic_pointer_cast<DecodingInputs>(inputs)->keyCache().value({0, 0, 0, 0}), 0);
  }
}

}  // namespace
}  // namespace susurra
