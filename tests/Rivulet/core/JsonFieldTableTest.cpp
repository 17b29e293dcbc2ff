/*
 * Pins down the JSON form of the result, timing and embedding records: exact bytes on writing,
 * exact error kind and text on reading. The tables of cases go through write() for the round trip,
 * or through a type-erased reader for documents that must be refused. A last test covers reading
 * into a record that already holds values, where null has to clear and a failure has to change
 * nothing.
 */
#include <gtest/gtest.h>

#include <concepts>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Rivulet/asr/result/ASRResult.hpp"
#include "Rivulet/asr/result/TokenTiming.hpp"
#include "Rivulet/asr/result/WordTiming.hpp"
#include "Rivulet/diarization/ChunkEmbedding.hpp"
#include "Rivulet/diarization/PipelineTimings.hpp"
#include "platform/core/JsonFieldError.hpp"

namespace rivulet {
namespace {

// One record written, its bytes, and whether reading them back gives the same record.
struct WrittenRecord {
  // Names the case in the failure trace.
  std::string name;
  std::string written;
  // Starts false, so a record counts as read back after a comparison has succeeded.
  bool readsBack = false;
};

// Converts the record to JSON, reads it back and compares the two. The result holds text and a
// flag instead of the record, so records of different types fit in one table of cases.
template <typename Record>
WrittenRecord write(std::string name, const Record& record) {
  // ordered_json keeps the order in which members were inserted; plain nlohmann::json would sort
  // the keys and hide a change of order.
  const nlohmann::ordered_json json = record;
  const auto back = json.get<Record>();
  bool same = false;
  // A record without operator== is written a second time and the two texts are compared, so the
  // check then covers what the JSON shows and no more.
  if constexpr (std::equality_comparable<Record>)
    same = back == record;
  else
    same = nlohmann::ordered_json(back).dump() == json.dump();
  return {std::move(name), json.dump(), same};
}

// 0.1f has no exact binary form, so it shows the widening to double: the text becomes
// 0.10000000149011612. The token begins with a character outside ASCII, which is written as UTF-8
// and not as an escape.
TokenTiming token() { return {"\u2581hi", 17, 0.5, 1.25, 0.1f}; }

// The last member is unset, so the expected text ends at peakMemoryMB with no key for it.
ASRPerformanceMetrics metrics() { return {0.125, 0.25, 0.5, 1.0, 12.5f, 0.1f, std::nullopt}; }

// Key order, number text (a float widened to a double, whole doubles keeping ".0") and the
// optional members left out when unset are all part of what readers of stored files see.
TEST(JsonFieldTableTest, EachRecordWritesTheseBytesAndReadsThemBack) {
  // The four required members are set and the optional ones stay unset, so the "bare result" case
  // has no keys for those.
  ASRResult bare{"hello", 0.75f, 2.0, 0.5};
  ASRResult full = bare;
  full.tokenTimings = std::vector<TokenTiming>{token()};
  full.performanceMetrics = metrics();
  full.ctcDetectedTerms = std::vector<std::string>{"Quedra"};
  // Set but empty is different from unset: this is written as [], while an unset optional leaves
  // its key out.
  full.ctcAppliedTerms = std::vector<std::string>{};
  // The pipeline timings also carry two sums that are not passed in: inference is 0.5 + 4 + 5 =
  // 9.5, and processing adds 1, 2 and 0.25 to reach 12.75.
  const struct {
    WrittenRecord record;
    std::string expected;
  } cases[] = {
      {write("token", token()),
       R"({"token":"▁hi","tokenId":17,"startTime":0.5,"endTime":1.25,"confidence":0.10000000149011612})"},
      {write("word", WordTiming{"hi", 0.5, 3.0}), R"({"word":"hi","startTime":0.5,"endTime":3.0})"},
      {write("bare result", bare),
       R"({"text":"hello","confidence":0.75,"duration":2.0,"processingTime":0.5})"},
      {write("full result", full),
       R"({"text":"hello","confidence":0.75,"duration":2.0,"processingTime":0.5,)"
       R"("tokenTimings":[{"token":"▁hi","tokenId":17,"startTime":0.5,"endTime":1.25,"confidence":0.10000000149011612}],)"
       R"("performanceMetrics":{"preprocessorTime":0.125,"encoderTime":0.25,"decoderTime":0.5,)"
       R"("totalProcessingTime":1.0,"rtfx":12.5,"peakMemoryMB":0.10000000149011612},)"
       R"("ctcDetectedTerms":["Quedra"],"ctcAppliedTerms":[]})"},
      {write("chunk embedding", ChunkEmbedding{"S1", 3, -1, 0.5, 2.5, {0.25f, -1}, {0.125, 2}}),
       R"({"speakerId":"S1","chunkIndex":3,"speakerIndex":-1,"startTimeSeconds":0.5,"endTimeSeconds":2.5,)"
       R"("embedding256":[0.25,-1.0],"rho128":[0.125,2.0]})"},
      {write("pipeline timings", PipelineTimings(1, 2, 0.5, 4, 5, 0.25)),
       R"({"modelCompilationSeconds":1.0,"audioLoadingSeconds":2.0,"segmentationSeconds":0.5,)"
       R"("embeddingExtractionSeconds":4.0,"speakerClusteringSeconds":5.0,"postProcessingSeconds":0.25,)"
       R"("totalInferenceSeconds":9.5,"totalProcessingSeconds":12.75})"},
  };
  for (const auto& [record, expected] : cases) {
    SCOPED_TRACE(record.name);
    EXPECT_EQ(record.written, expected);
    EXPECT_TRUE(record.readsBack);
  }
}

// The first field in table order that is missing or of the wrong kind is the one named.
TEST(JsonFieldTableTest, AMissingOrMistypedMemberNamesItself) {
  using Read = std::function<void(const nlohmann::ordered_json&)>;
  // The lambda parameter is auto, which makes json a dependent name, so the call needs the
  // template keyword. The value is dropped because the exception is what matters.
  const Read readToken = [](const auto& json) { (void)json.template get<TokenTiming>(); };
  const Read readResult = [](const auto& json) { (void)json.template get<ASRResult>(); };
  const Read readChunk = [](const auto& json) { (void)json.template get<ChunkEmbedding>(); };
  const Read readTimings = [](const auto& json) { (void)json.template get<PipelineTimings>(); };
  // Each document breaks one thing and keeps the members before it valid, so the expected message
  // can name a single member. The wording tells an array from an array of strings or numbers:
  // ["a",1] is an array, yet is refused for its second element.
  const struct {
    const char* name;
    Read read;
    const char* document;
    platform::JsonFieldError::Kind kind;
    const char* message;
  } cases[] = {
      {"token without an id", readToken, R"({"token":"a","startTime":0,"endTime":1,"confidence":1})",
       platform::JsonFieldError::Kind::missingMember, R"(missing member "tokenId")"},
      {"token id with a fraction", readToken,
       R"({"token":"a","tokenId":2.5,"startTime":0,"endTime":1,"confidence":1})",
       platform::JsonFieldError::Kind::mistyped, R"(member "tokenId" is not an integer)"},
      {"boolean confidence", readToken,
       R"({"token":"a","tokenId":2,"startTime":0,"endTime":1,"confidence":true})",
       platform::JsonFieldError::Kind::mistyped, R"(member "confidence" is not a number)"},
      {"result that is an array", readResult, "[]", platform::JsonFieldError::Kind::notAnObject,
       "not a JSON object"},
      {"timings that are no array", readResult,
       R"({"text":"","confidence":0,"duration":0,"processingTime":0,"tokenTimings":{}})",
       platform::JsonFieldError::Kind::mistyped, R"(member "tokenTimings" is not an array)"},
      {"terms holding a number", readResult,
       R"({"text":"","confidence":0,"duration":0,"processingTime":0,"ctcAppliedTerms":["a",1]})",
       platform::JsonFieldError::Kind::mistyped, R"(member "ctcAppliedTerms" is not an array of strings)"},
      {"embedding holding a string", readChunk,
       R"({"speakerId":"S","chunkIndex":0,"speakerIndex":0,"startTimeSeconds":0,"endTimeSeconds":1,)"
       R"("embedding256":["x"],"rho128":[]})",
       platform::JsonFieldError::Kind::mistyped, R"(member "embedding256" is not an array of numbers)"},
      {"timings without a total", readTimings,
       R"({"modelCompilationSeconds":1,"audioLoadingSeconds":2,"segmentationSeconds":0,)"
       R"("embeddingExtractionSeconds":4,"speakerClusteringSeconds":5,"postProcessingSeconds":0,)"
       R"("totalInferenceSeconds":9})",
       platform::JsonFieldError::Kind::missingMember, R"(missing member "totalProcessingSeconds")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto json = nlohmann::ordered_json::parse(c.document);
    try {
      c.read(json);
      // Reached when the read returns normally; without it a document accepted by mistake would
      // pass unnoticed.
      ADD_FAILURE() << "read without an error";
    } catch (const platform::JsonFieldError& error) {
      // Another exception type is not caught here and fails the test by itself, so the type is
      // checked along with kind and message.
      EXPECT_EQ(error.kind(), c.kind);
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

// Null reads as absent for every optional part, and a failed reading leaves the target as it was.
TEST(JsonFieldTableTest, NullOptionalsReadAsAbsentAndAFailedReadingChangesNothing) {
  auto json = nlohmann::ordered_json::parse(
      R"({"text":"t","confidence":1,"duration":1,"processingTime":1,"tokenTimings":null,)"
      R"("performanceMetrics":null,"ctcDetectedTerms":null,"extra":[1]})");
  // All optional members start filled, so values left over from before would show. Three of them
  // are null in the document and ctcAppliedTerms is missing altogether; both forms must clear the
  // old value.
  ASRResult result{"old",
                   0.5f,
                   3,
                   4,
                   std::vector<TokenTiming>{token()},
                   metrics(),
                   std::vector<std::string>{"a"},
                   std::vector<std::string>{"b"}};
  json.get_to(result);
  // Unset optionals on the right show that the old lists and metrics are gone; the unknown "extra"
  // member has no effect.
  EXPECT_EQ(result, (ASRResult{"t", 1, 1, 1}));

  TokenTiming target = token();
  auto broken = nlohmann::ordered_json(TokenTiming{"x", 1, 2, 3, 1});
  // Confidence is the last member, so the four before it are valid and differ from those of
  // token(). A reader that filled the target as it went would leave "x", 1, 2 and 3 behind.
  broken["confidence"] = "high";
  EXPECT_THROW(broken.get_to(target), platform::JsonFieldError);
  EXPECT_EQ(target, token());
}

}  // namespace
}  // namespace rivulet
