/*
 * Pins the exact bytes of the statistics document and which texts decode back into one. Decoding
 * either gives a whole document or no value; a single bad field rejects everything.
 */
#include <gtest/gtest.h>

#include "Quedra/stores/StatsDocument.hpp"

namespace quedra {
namespace {

TEST(StatsDocumentTest, EncodesCompactlyAndDecodesToTheSameDocument) {
  StatsDocument document;
  document.days.push_back({"2026-11-01", 8, 6.5, 2, {"com.example.notes", "org.example.mail"}});
  document.days.push_back({"2026-11-02", 2, 0.1, 1, {}});
  const auto bytes = document.encode();
  // Comparing text fixes the field order, the lack of spaces and the short form of 0.1.
  EXPECT_EQ(
      bytes,
      R"({"version":1,"days":[{"day":"2026-11-01","words":8,"recordingSeconds":6.5,"dictations":2,)"
      R"("appBundleIdentifiers":["com.example.notes","org.example.mail"]},{"day":"2026-11-02","words":2,)"
      R"("recordingSeconds":0.1,"dictations":1,"appBundleIdentifiers":[]}]})");
  EXPECT_EQ(StatsDocument::decode(bytes), document);
  EXPECT_EQ(StatsDocument{}.encode(), R"({"version":1,"days":[]})");
}

TEST(StatsDocumentTest, DecodesAnyVersionButOnlyWholeDocuments) {
  const auto other = StatsDocument::decode(R"({"days":[],"version":2,"note":"x"})");
  ASSERT_TRUE(other);
  // The version is passed on, not judged here, and the unknown "note" field does not prevent
  // decoding.
  EXPECT_EQ(other->version, 2);

  // A day lacking just its identifiers and braces, so the cases built from it differ from a valid
  // document in that one field.
  const std::string day = R"("day":"2026-01-01","words":1,"recordingSeconds":1,"dictations":1)";
  const std::vector<std::string> documents = {
      "corrupt",
      "",
      "[]",
      R"({"version":1})",
      R"({"version":"1","days":[]})",
      R"({"version":1,"days":{}})",
      R"({"version":1,"days":[{)" + day + "}]}",  // no identifiers
      R"({"version":1,"days":[{)" + day + R"(,"appBundleIdentifiers":[1]}]})",
      R"({"version":1,"days":[{)" + day + R"(,"appBundleIdentifiers":"a"}]})",
      R"({"version":1,"days":[{"day":"2026-01-01","words":1.5,"recordingSeconds":1,"dictations":1,"appBundleIdentifiers":[]}]})",
  };
  for (const auto& bytes : documents) {
    EXPECT_FALSE(StatsDocument::decode(bytes)) << bytes;
  }
}

}  // namespace
}  // namespace quedra
