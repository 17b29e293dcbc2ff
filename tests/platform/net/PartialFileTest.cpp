/*
 * Checks that a partial download is resumed only while its bytes and its stored validator belong
 * together. The two live in neighbouring files, which the tests write directly or through
 * `recordValidatorOf` before looking at the resume point and at what is left on disk. The last
 * test adds StreamingDownloadDelegate and feeds it by hand in the order of a transfer: head, data,
 * completion.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "platform/net/PartialFile.hpp"
#include "platform/net/StreamingDownloadDelegate.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace platform {
namespace {

namespace fs = std::filesystem;
using Kind = ResumePoint::Kind;

// The temporary stream closes at the end of the statement, so the content is on file before the
// next line reads it.
void write(const fs::path& file, const std::string& content) {
  std::ofstream(file, std::ios::binary) << content;
}

// Asking for the resume point also tidies up: bytes without a usable validator are deleted, and so
// is a blank validator. With a good one, 3 bytes of 10 resume at offset 3 and 3 of 3 are complete.
// An expected size of -1 can't show completeness, so those bytes resume too.
TEST(PartialFileTest, ResumesOnlyBytesThatCameWithAValidator) {
  const struct {
    const char* name;
    std::optional<std::string> bytes;
    std::optional<std::string> validator;
    std::int64_t expectedSize;
    Kind kind;
    bool bytesKept;
    bool validatorKept;
  } cases[] = {
      {"nothing yet", std::nullopt, std::nullopt, 10, Kind::fresh, false, false},
      {"bytes without validator", "abc", std::nullopt, 10, Kind::fresh, false, false},
      {"blank validator", "abc", " \n", 10, Kind::fresh, false, false},
      {"empty bytes keep their validator", "", "\"v1\"", 10, Kind::fresh, true, true},
      {"short of the size", "abc", "\"v1\"\n", 10, Kind::resume, true, true},
      {"size unknown", "abc", "\"v1\"", -1, Kind::resume, true, true},
      {"as long as expected", "abc", "\"v1\"", 3, Kind::complete, true, true},
  };
  for (const auto& row : cases) {
    testing_support::TemporaryDirectory folder;
    const PartialFile partial(folder.path() / "model.bin.partial");
    if (row.bytes) write(partial.path(), *row.bytes);
    if (row.validator) write(partial.validatorPath(), *row.validator);

    const ResumePoint point = partial.resumePoint(row.expectedSize);
    EXPECT_EQ(point.kind, row.kind) << row.name;
    // The rows that are not fresh all hold the three bytes `abc`. One validator is stored with a
    // trailing newline, which must be trimmed before it is returned.
    if (row.kind != Kind::fresh) {
      EXPECT_EQ(point.offset, 3) << row.name;
      EXPECT_EQ(point.validator, "\"v1\"") << row.name;
    }
    EXPECT_EQ(fs::exists(partial.path()), row.bytesKept) << row.name;
    EXPECT_EQ(fs::exists(partial.validatorPath()), row.validatorKept) << row.name;
  }
}

TEST(PartialFileTest, TheValidatorFollowsBodiesWrittenFromZero) {
  testing_support::TemporaryDirectory folder;
  const PartialFile partial(folder.path() / "f.partial");
  EXPECT_EQ(partial.validatorPath(), folder.path() / "f.partial.etag");
  auto response = [](int status, std::optional<std::string> etag, std::optional<std::string> modified) {
    HttpResponse answer;
    answer.statusCode = status;
    if (etag) answer.headers.add("ETag", *etag);
    if (modified) answer.headers.add("Last-Modified", *modified);
    return answer;
  };
  // Gives nullopt when the file does not exist, which keeps a removed validator apart from an
  // empty one.
  auto stored = [&] {
    std::ifstream in(partial.validatorPath());
    return in ? std::optional<std::string>(std::string(std::istreambuf_iterator<char>(in), {}))
              : std::nullopt;
  };

  // When both headers are present, a strong ETag wins over the date.
  partial.recordValidatorOf(response(200, "\"strong\"", "Wed, 21 Oct 2015 07:28:00 GMT"));
  EXPECT_EQ(stored(), "\"strong\"");
  partial.recordValidatorOf(response(206, "\"other\"", std::nullopt));
  EXPECT_EQ(stored(), "\"strong\"") << "a 206 continues the bytes the validator names";
  partial.recordValidatorOf(response(404, "\"other\"", std::nullopt));
  EXPECT_EQ(stored(), "\"strong\"") << "an error answer writes no body";
  partial.recordValidatorOf(response(200, "W/\"weak\"", "Wed, 21 Oct 2015 07:28:00 GMT"));
  EXPECT_EQ(stored(), "Wed, 21 Oct 2015 07:28:00 GMT") << "a weak ETag gives way to the date";
  // The date stored just before must go as well, or it would vouch for a body it does not
  // describe.
  partial.recordValidatorOf(response(200, std::nullopt, std::nullopt));
  EXPECT_FALSE(stored()) << "a body without validator cannot be resumed";

  HttpRequest request;
  // Offset 400 is the first byte still missing, as 0 to 399 are on disk. If-Range lets the server
  // send the whole body instead when the validator no longer matches.
  setResumeRange(request, ResumePoint{Kind::resume, 400, "\"v\""});
  EXPECT_EQ(request.headers.value("Range"), "bytes=400-");
  EXPECT_EQ(request.headers.value("If-Range"), "\"v\"");
  HttpRequest untouched;
  // A complete file has nothing left to request, so no range is set.
  setResumeRange(untouched, ResumePoint{Kind::complete, 400, "\"v\""});
  EXPECT_FALSE(untouched.headers.contains("Range"));
}

// A validator whose writing a kill interrupted leaves its temporary: forgetting the
// validator, or the whole partial file, takes it too.
TEST(PartialFileTest, ForgettingTheValidatorTakesAnInterruptedOneAlong) {
  testing_support::TemporaryDirectory folder;
  const PartialFile partial(folder.path() / "f.partial");
  // Sits beside the validator, here as `f.partial.etag.tmp`.
  const fs::path temporary = partial.validatorPath().string() + ".tmp";
  for (const bool whole : {false, true}) {
    write(partial.path(), "abc");
    write(partial.validatorPath(), "\"v1\"");
    write(temporary, "\"v");
    // The first round drops only the validator and keeps the bytes; the second clears everything.
    whole ? partial.clear() : partial.forgetValidator();
    EXPECT_FALSE(fs::exists(temporary)) << whole;
    EXPECT_FALSE(fs::exists(partial.validatorPath())) << whole;
    EXPECT_EQ(fs::exists(partial.path()), !whole);
  }
}

// The head of a body written from byte zero reaches the caller, which records its validator,
// only once the old bytes are gone: killed in between, the partial file must not hold an
// older body's bytes under the new body's validator, which a resume would join to the new
// body's tail.
TEST(PartialFileTest, ANewBodysHeadIsHandedOnOnlyOnceTheOldBytesAreGone) {
  for (const int status : {200, 206}) {
    testing_support::TemporaryDirectory folder;
    const PartialFile partial(folder.path() / "f.partial");
    write(partial.path(), "old bytes");
    write(partial.validatorPath(), "\"old\"");
    // Stays empty if the callback never runs, which a plain 0 could not tell from an emptied file.
    std::optional<std::int64_t> sizeWhenHandedOn;
    StreamingDownloadOptions options;
    options.destination = partial.path();
    options.resumeOffset = partial.size();
    options.onResponse = [&](const HttpResponse& response) {
      // Measured before the new validator is recorded, because this is the moment at which a kill
      // would leave the two files mismatched.
      sizeWhenHandedOn = partial.size();
      partial.recordValidatorOf(response);
    };
    const auto delegate = std::make_shared<StreamingDownloadDelegate>(options);
    HttpResponse head;
    head.statusCode = status;
    head.headers.add("ETag", "\"new\"");
    ASSERT_TRUE(delegate->didReceiveResponse(head));
    ASSERT_TRUE(sizeWhenHandedOn.has_value());
    // A whole body starts over; a continuation keeps the bytes its range follows.
    EXPECT_EQ(*sizeWhenHandedOn, status == 200 ? 0 : 9) << status;
    ASSERT_TRUE(delegate->didReceiveData("new", 3));
    delegate->complete(head, nullptr);
    // The three new bytes stand alone after a 200 and follow the nine old ones after a 206, which
    // makes 12.
    EXPECT_EQ(partial.size(), status == 200 ? 3 : 12) << status;
  }
}

}  // namespace
}  // namespace platform
