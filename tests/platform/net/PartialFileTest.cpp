#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "platform/net/PartialFile.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace platform {
namespace {

namespace fs = std::filesystem;
using Kind = ResumePoint::Kind;

void write(const fs::path& file, const std::string& content) {
  std::ofstream(file, std::ios::binary) << content;
}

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
  auto stored = [&] {
    std::ifstream in(partial.validatorPath());
    return in ? std::optional<std::string>(std::string(std::istreambuf_iterator<char>(in), {}))
              : std::nullopt;
  };

  partial.recordValidatorOf(response(200, "\"strong\"", "Wed, 21 Oct 2015 07:28:00 GMT"));
  EXPECT_EQ(stored(), "\"strong\"");
  partial.recordValidatorOf(response(206, "\"other\"", std::nullopt));
  EXPECT_EQ(stored(), "\"strong\"") << "a 206 continues the bytes the validator names";
  partial.recordValidatorOf(response(404, "\"other\"", std::nullopt));
  EXPECT_EQ(stored(), "\"strong\"") << "an error answer writes no body";
  partial.recordValidatorOf(response(200, "W/\"weak\"", "Wed, 21 Oct 2015 07:28:00 GMT"));
  EXPECT_EQ(stored(), "Wed, 21 Oct 2015 07:28:00 GMT") << "a weak ETag gives way to the date";
  partial.recordValidatorOf(response(200, std::nullopt, std::nullopt));
  EXPECT_FALSE(stored()) << "a body without validator cannot be resumed";

  HttpRequest request;
  setResumeRange(request, ResumePoint{Kind::resume, 400, "\"v\""});
  EXPECT_EQ(request.headers.value("Range"), "bytes=400-");
  EXPECT_EQ(request.headers.value("If-Range"), "\"v\"");
  HttpRequest untouched;
  setResumeRange(untouched, ResumePoint{Kind::complete, 400, "\"v\""});
  EXPECT_FALSE(untouched.headers.contains("Range"));
}

}  // namespace
}  // namespace platform
