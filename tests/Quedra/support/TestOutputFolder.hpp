// Where the application's suite writes what a person looks at after a run: the page and
// overlay renders.
#pragma once

#include <QString>
#include <filesystem>

namespace quedra::testing {

// The build folder: the one CTest names in QUEDRA_TEST_BINARY_DIR, or else the one this
// suite was built in, so that a run by hand from the source tree leaves nothing there.
std::filesystem::path testBinaryDirectory();
// "<build folder>/page-renders", made when missing.
QString pageRenderFolder();

}  // namespace quedra::testing
