// Where the application's suite writes what a person looks at after a run: the page and
// overlay renders.
#pragma once

#include <QString>
#include <filesystem>

namespace quedra::testing {

// The build folder: the one CTest names in QUEDRA_TEST_BINARY_DIR, or else the one that
// holds this test binary, so that a run by hand finds the build's executables and leaves
// nothing in the source tree.
std::filesystem::path testBinaryDirectory();
// "<build folder>/page-renders", made when missing.
QString pageRenderFolder();

}  // namespace quedra::testing
