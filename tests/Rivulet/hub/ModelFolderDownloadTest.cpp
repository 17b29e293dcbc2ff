// A family's fetch made from its descriptor is the fetch the family wrote out before: the same
// texts with the variant in them, the same variant for the hub, the checkpoints of the part the
// variant names where conversion is by part, and the family's own error for a fetch error.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Rivulet/asr/canary/CanaryFamily.hpp"
#include "Rivulet/hub/ModelFolderDownload.hpp"
#include "Rivulet/tts/common/StyleTTS2Error.hpp"
#include "Rivulet/tts/luxtts/LuxTtsError.hpp"
#include "Rivulet/tts/luxtts/LuxTtsFamily.hpp"
#include "Rivulet/tts/neutts/NeuTtsFamily.hpp"
#include "Rivulet/tts/styletts2/StyleTTS2Family.hpp"
#include "Rivulet/tts/supertonic/Supertonic3Error.hpp"
#include "Rivulet/tts/supertonic/Supertonic3Family.hpp"
#include "Rivulet/vad/fsmn/FsmnVadFamily.hpp"

namespace rivulet {
namespace {

// One family's expected fetch, written out by hand so that it does not depend on the descriptor
// being tested. The family is held by reference, so copies of a case still refer to the same
// descriptor.
struct Case {
  // Becomes the end of the test's name, so it must be unique and limited to letters, digits and
  // underscores, as GoogleTest requires.
  const char* name;
  const ModelFamily& family;
  Repo repo;
  // Empty for a family that is fetched without a variant, and the fetch must then carry none
  // either.
  std::optional<std::string> variant;
  // The folder placeholder stays in these texts as written, whereas the variant is already filled
  // in. For fp16 the expected text reads "Canary models (fp16)", not a pattern.
  ModelFolderDownload::Texts texts;
  // The checkpoints the fetch converts; nullopt: every one of the repository's.
  std::optional<std::vector<std::string>> precisionOptions;
  // Whether a fetch error `gone` becomes the family's own error; none: it passes as it is.
  bool (*ownError)(const std::exception& error) = nullptr;
};

// True only if the error has the family's own type, the downloadFailed kind and exactly the prefix
// followed by the cause. A pointer cast gives null for another type, so a wrong type makes the
// answer false instead of throwing, and the null test must come first.
template <typename FamilyError>
bool downloadFailed(const std::exception& error, const std::string& prefix) {
  const auto* own = dynamic_cast<const FamilyError*>(&error);
  // The word at the end has to match the message of the cause that the test passes to rethrow.
  return own && own->kind() == FamilyError::Kind::downloadFailed && error.what() == prefix + "gone";
}

// Options come in three forms that mean different things: a list names the arguments of one
// checkpoint, an empty list means that nothing is converted, and nullopt means no restriction.
// Entries that end before ownError leave it null, which says that hub errors pass unchanged.
const Case kCases[] = {
    {"CanaryFp16",
     CanaryFamily::family,
     Repo::canary1bV2,
     "fp16",
     {"Canary models already present at: {folder}",
      "Made the Canary models (fp16) from the public checkpoint",
      "Downloading Canary models (fp16) from the model hub...", "Successfully downloaded Canary models"},
     std::vector<std::string>{"--kind", "canary", "--canary-precision", "fp16"}},
    {"CanaryInt8",
     CanaryFamily::family,
     Repo::canary1bV2,
     "int8",
     {"Canary models already present at: {folder}",
      "Made the Canary models (int8) from the public checkpoint",
      "Downloading Canary models (int8) from the model hub...", "Successfully downloaded Canary models"},
     std::vector<std::string>{"--kind", "canary", "--canary-precision", "int8"}},
    // No conversion makes int4: the hub's set alone.
    {"CanaryInt4",
     CanaryFamily::family,
     Repo::canary1bV2,
     "int4",
     {"Canary models already present at: {folder}",
      "Made the Canary models (int4) from the public checkpoint",
      "Downloading Canary models (int4) from the model hub...", "Successfully downloaded Canary models"},
     std::vector<std::string>{}},
    {"Supertonic3",
     Supertonic3Family::family,
     Repo::supertonic3,
     "ane-q8",
     {"Supertonic-3 assets found in cache at {folder}",
      "Made the Supertonic-3 models from the publisher's release",
      "Downloading Supertonic-3 model files from the model hub\u2026", ""},
     std::nullopt,
     [](const std::exception& error) {
       // A lambda without captures converts to the plain function pointer in Case, so the prefix
       // is written in the body. The full text expected is "Supertonic3 download failed: gone".
       return downloadFailed<Supertonic3Error>(error, "Supertonic3 download failed: ");
     }},
    {"StyleTTS2",
     StyleTTS2Family::family,
     Repo::styletts2,
     std::nullopt,
     {"StyleTTS2 default models found in cache at {folder}", "Made {folder} from its public checkpoint",
      "Downloading StyleTTS2 LibriTTS models (iteration_3) from HuggingFace\u2026", ""},
     std::nullopt,
     [](const std::exception& error) {
       return downloadFailed<StyleTTS2Error>(error, "StyleTTS2 download failed: ");
     }},
    {"FsmnVad",
     FsmnVadFamily::family,
     Repo::fsmnVad,
     std::nullopt,
     {"FSMN-VAD models already present at: {folder}",
      "Made FSMN-VAD models from their public checkpoint at: {folder}",
      "Downloading FSMN-VAD models from HuggingFace...", ""},
     std::nullopt},
    {"LuxTts",
     LuxTtsFamily::family,
     Repo::luxtts,
     "ane",
     {"LuxTTS assets found in cache at {folder}",
      "Made the LuxTTS encoder and decoder from the publisher's checkpoint",
      "Downloading LuxTTS model files (ane/) from the model hub\u2026", ""},
     std::nullopt,
     [](const std::exception& error) {
       return downloadFailed<LuxTtsError>(error, "LuxTTS model download failed: ");
     }},
    // Logs nothing of its own and passes the hub's errors on.
    {"NeuTts", NeuTtsFamily::family, Repo::neuTts, std::nullopt, {}, std::nullopt},
};

// GoogleTest finds this through the namespace of Case, so the two must stay together. Without it,
// a failing test would print the raw bytes of the struct instead of a name.
void PrintTo(const Case& item, std::ostream* out) { *out << item.name; }

// Needs no state of its own; it only ties the tests to Case as their parameter.
class ModelFolderDownloadTest : public ::testing::TestWithParam<Case> {};

TEST_P(ModelFolderDownloadTest, AFamilysFetchCarriesItsTextsVariantCheckpointsAndError) {
  const Case& item = GetParam();
  // Building the description is the whole action here: nothing is downloaded, and the checks below
  // only read its fields.
  const ModelFolderDownload fetch = ModelFolderDownload::of(item.family, item.repo, item.variant);
  EXPECT_EQ(fetch.repo, item.repo);
  EXPECT_EQ(fetch.variant, item.variant);
  EXPECT_EQ(fetch.texts.present, item.texts.present);
  EXPECT_EQ(fetch.texts.made, item.texts.made);
  EXPECT_EQ(fetch.texts.downloading, item.texts.downloading);
  EXPECT_EQ(fetch.texts.downloaded, item.texts.downloaded);
  // Comparing has_value first keeps nullopt and an empty list apart. It is an ASSERT because the
  // lines below dereference the fetch's checkpoints and must not run if the two sides disagree.
  ASSERT_EQ(fetch.checkpoints.has_value(), item.precisionOptions.has_value());
  if (item.precisionOptions) {
    // An empty expectation is handled separately, since calling front on an empty vector is
    // undefined.
    if (item.precisionOptions->empty()) {
      EXPECT_TRUE(fetch.checkpoints->empty());
    } else {
      // Stops the test before front if the count is wrong. For int8 the one checkpoint must carry
      // --kind canary --canary-precision int8, so a checkpoint for another precision fails the
      // next line.
      ASSERT_EQ(fetch.checkpoints->size(), 1u);
      EXPECT_EQ(fetch.checkpoints->front().options, *item.precisionOptions);
    }
  }
  // Both sides must agree on whether errors are translated. Stopping here also guarantees that
  // ownError is not null when it is called below.
  ASSERT_EQ(static_cast<bool>(fetch.rethrow), item.ownError != nullptr);
  if (fetch.rethrow) {
    // A plain runtime_error stands for any failure of the fetch, and its text must reappear at the
    // end of the family's message.
    const std::runtime_error cause("gone");
    try {
      fetch.rethrow(cause);
      // Reached only if rethrow comes back without throwing, which would let a failed fetch pass
      // as a success.
      ADD_FAILURE() << "rethrow returned";
    } catch (const std::exception& error) {
      EXPECT_TRUE(item.ownError(error)) << error.what();
    }
  }
}

// The generator replaces the default numbering, so a test ends in /CanaryFp16 and not in /0 and
// can be selected by family.
INSTANTIATE_TEST_SUITE_P(Families, ModelFolderDownloadTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace rivulet
