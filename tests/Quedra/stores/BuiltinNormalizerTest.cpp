#include <gtest/gtest.h>

#include "Quedra/stores/BuiltinNormalizer.hpp"
#include "Quedra/stores/NormalizationDiagnostic.hpp"
#include "Quedra/stores/NormalizationFailure.hpp"
#include "Rivulet/text/TextNormalizer.hpp"
#include "tests/Quedra/stores/NormalizerTestExports.hpp"
#include "tests/Quedra/support/AppNotice.hpp"
#include "tests/support/LogCapture.hpp"

namespace quedra {
namespace {

using testing::exportedCalls;
using testing::exportedWithPrefix;

// A normalizer over the test binary's stand-in entry points whose sentence normalizer
// marks each line it rewrites with brackets.
class BuiltinNormalizerTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::resetExportedCalls(); }

  // Members are initialised in the order they are declared, so the bridge has to stay above the
  // normalizer that is built from it.
  NativeNormalizerBridge present_{exportedWithPrefix("quedra_test_present_")};
  std::vector<std::string> rewritten_;
  BuiltinNormalizer normalizer_{present_, [this](const std::string& line) {
                                  rewritten_.push_back(line);
                                  return "[" + line + "]";
                                }};
};

TEST_F(BuiltinNormalizerTest, RewritesEachNonBlankLineOnItsOwnAndKeepsTheRestExactly) {
  const struct {
    std::string text, expected;
  } cases[] = {
      {"I have twenty five apples\n\n\nI paid twenty five dollars for lunch",
       "[I have twenty five apples]\n\n\n[I paid twenty five dollars for lunch]"},
      {"first line twenty five\nsecond line january fifth\nthird line",
       "[first line twenty five]\n[second line january fifth]\n[third line]"},
      {"  \n\t\n   ", "  \n\t\n   "},
      {"", ""},
      {"ends with a break\n", "[ends with a break]\n"},
      {"carriage\r\nreturn", "[carriage\r]\n[return]"},  // only line feeds split
      {"line\xE2\x80\xA8separator", "[line\xE2\x80\xA8separator]"},
      {"\xC2\xA0\xE3\x80\x80\n\r", "\xC2\xA0\xE3\x80\x80\n\r"},  // other white space is blank too
  };
  for (const auto& c : cases) EXPECT_EQ(normalizer_.normalize(c.text), c.expected) << c.text;
}

TEST_F(BuiltinNormalizerTest, ProbesEveryLineBlankOnesIncluded) {
  // The text splits into four lines. All four are probed and their answers released, but the empty
  // one and the one of two spaces never reach the rewriting callback.
  normalizer_.normalize("one\n\n  \ntwo");
  EXPECT_EQ(exportedCalls().probed, (std::vector<std::string>{"one", "", "  ", "two"}));
  EXPECT_EQ(exportedCalls().released, 4);
  EXPECT_EQ(rewritten_, (std::vector<std::string>{"one", "two"}));
}

TEST_F(BuiltinNormalizerTest, ARefusedLineFailsTheWholeTranscriptAndStopsThere) {
  try {
    normalizer_.normalize("one\nREFUSE two\nthree");
    FAIL() << "expected a failure";
  } catch (const NormalizationFailure& failure) {
    EXPECT_EQ(failure.kind(), NormalizationFailure::Kind::nativeUnavailable);
  }
  // Probing and rewriting alternate: "one" is already rewritten when the second line is refused,
  // and "three" is not even probed. The exception means that no partly rewritten text is returned.
  EXPECT_EQ(exportedCalls().probed, (std::vector<std::string>{"one", "REFUSE two"}));
  EXPECT_EQ(rewritten_, std::vector<std::string>{"one"});
}

TEST(BuiltinNormalizerWithoutLibraryTest, EveryTextFailsWhenTheEntryPointsAreMissing) {
  int lookups = 0;
  NativeNormalizerBridge missing([&](const char* name) {
    ++lookups;
    return exportedWithPrefix("quedra_test_missing_")(name);
  });
  int rewrites = 0;
  BuiltinNormalizer normalizer(missing, [&](const std::string& line) {
    ++rewrites;
    return line;
  });
  // Empty and blank texts must throw too, although they hold nothing to rewrite: the probe comes
  // before the test for blankness.
  for (const char* text : {"", "  \t ", "a normal text", "two\nlines"}) {
    EXPECT_THROW(normalizer.normalize(text), NormalizationFailure) << text;
  }
  EXPECT_EQ(rewrites, 0);
  EXPECT_EQ(lookups, 1);  // the absence is not checked again
}

TEST(BuiltinNormalizerWithLibraryTest, NormalizesThroughTheLinkedLibraryAndItsRules) {
  auto& library = rivulet::TextNormalizer::shared();
  // The shared library object keeps its rules between tests, so they are cleared before and after;
  // a leftover rule for "at" would change other results.
  library.clearRules();
  library.addRule("at", "AT-sign");
  BuiltinNormalizer normalizer;
  EXPECT_EQ(normalizer.normalize("meet at the office\n\nat home"), "meet AT-sign the office\n\nAT-sign home");
  // The byte 0xFF cannot occur in UTF-8, so the middle line fails and takes the good lines around
  // it down as well.
  EXPECT_THROW(normalizer.normalize("fine\nnot \xff UTF-8\nat"), NormalizationFailure);
  library.clearRules();
}

TEST(NormalizationDiagnosticTest, LogsEngineStageAndFailure) {
  testing_support::LogCapture capture;
  NormalizationDiagnostic::log({"1.4.0", "parakeet-tdt-0.6b-v3", "normalization", "nativeUnavailable"});
  testing::expectOneAppNotice(
      capture, "normalization",
      "app=1.4.0 engine=parakeet-tdt-0.6b-v3 stage=normalization failure=nativeUnavailable");
}

}  // namespace
}  // namespace quedra
