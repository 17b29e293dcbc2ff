/*
 * Checks how the PLDA psi values are loaded from a JSON file that holds them as base64 text of raw
 * 32-bit floats. The fixture gives the tests a folder, and its helpers build such files from bytes
 * or floats; the tests then call `loadPLDAPsi` on that folder and compare the values or the exact
 * error text.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "Rivulet/diarization/offline/OfflineDiarizationError.hpp"
#include "Rivulet/diarization/offline/OfflineDiarizerModels.hpp"
#include "platform/core/Base64.hpp"

namespace rivulet {
namespace {

class PldaParameters : public ::testing::Test {
 protected:
  // The process id keeps concurrent runs apart. Tests within one process share this path, which
  // works because TearDown empties it before the next SetUp.
  std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("plda-parameters-test-" + std::to_string(::getpid()));
  void SetUp() override { std::filesystem::create_directories(root); }
  void TearDown() override { std::filesystem::remove_all(root); }

  void write(const std::filesystem::path& relative, const std::string& text) {
    std::filesystem::create_directories((root / relative).parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement and a
    // load that follows sees the whole text.
    std::ofstream(root / relative) << text;
  }
  static std::string psiFile(const std::string& bytes) {
    // The shape stays [1] whatever the bytes hold. The first test still reads 128 values, so the
    // count comes from the data and not from the shape.
    return R"({"tensors": {"psi": {"shape": [1], "data_base64": ")" + platform::base64::encode(bytes) +
           R"("}}})";
  }
  static std::string floats(const std::vector<float>& values) {
    std::string bytes(values.size() * 4, '\0');
    std::memcpy(bytes.data(), values.data(), bytes.size());  // little-endian on every target we build
    return bytes;
  }
};

TEST_F(PldaParameters, ReadsLittleEndianFloatsFromTheFirstFileFound) {
  std::vector<float> values(128);
  for (int i = 0; i < 128; ++i) values[i] = 0.5F * static_cast<float>(i);
  write("speaker-diarization/plda-parameters.json", psiFile(floats({9, 9})));
  // 128 floats and two bytes make 514 bytes, which give 128 whole values and a rest of 2. This
  // file wins over the one in the subfolder, whose {9, 9} appears once this one is removed.
  write("plda-parameters.json", psiFile(floats(values) + "xy"));  // two trailing bytes ignored
  const auto psi = OfflineDiarizerModels::loadPLDAPsi(root);
  ASSERT_EQ(psi.size(), 128u);
  EXPECT_DOUBLE_EQ(psi[127], 63.5);
  std::filesystem::remove(root / "plda-parameters.json");
  EXPECT_EQ(OfflineDiarizerModels::loadPLDAPsi(root), (std::vector<double>{9, 9}));
}

TEST_F(PldaParameters, RefusesMissingOrUnusableParameters) {
  struct Case {
    const char* name;
    std::string content;  // empty: no file at all
    std::string message;
  };
  // Three bytes do not fill one 4-byte float, so that tensor counts as empty. The NaN message
  // counts from 0 and so names value 1. A hundred nested arrays exceed the limit of 64 levels.
  const std::vector<Case> cases = {
      {"no file", "", "Processing failed: PLDA parameters file not found in " + root.string()},
      {"no psi tensor", R"({"tensors": {"other": {}}})",
       "Processing failed: Failed to decode PLDA psi parameters"},
      {"psi not text", R"({"tensors": {"psi": {"data_base64": 5}}})",
       "Processing failed: Failed to decode PLDA psi parameters"},
      {"three bytes", psiFile("abc"), "Processing failed: PLDA psi tensor is empty"},
      {"not finite", psiFile(floats({1, std::numeric_limits<float>::quiet_NaN()})),
       "Processing failed: PLDA psi value 1 is not a finite number"},
      {"too deep", std::string(100, '[') + std::string(100, ']'),
       "Processing failed: Malformed PLDA parameters: nested deeper than 64 levels"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the file left by the previous case, so that "no file" holds wherever it stands in the
    // table. Removing a file that does not exist is no error.
    std::filesystem::remove(root / "plda-parameters.json");
    if (!c.content.empty()) write("plda-parameters.json", c.content);
    try {
      OfflineDiarizerModels::loadPLDAPsi(root);
      ADD_FAILURE() << "no error";
    } catch (const OfflineDiarizationError& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
  write("plda-parameters.json", "{not json");
  EXPECT_THROW(OfflineDiarizerModels::loadPLDAPsi(root), OfflineDiarizationError);
}

}  // namespace
}  // namespace rivulet
