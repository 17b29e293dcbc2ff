/*
 * Feeds whole library error messages through libraryErrorText and compares the exact text left
 * over. The table covers a request followed by a backtrace, a request on its own line, no request,
 * and nothing but the request.
 */
#include <gtest/gtest.h>

#include "platform/ml/detail/LibraryErrorText.hpp"

namespace platform::detail {
namespace {

TEST(LibraryErrorTextTest, TheLibrarysRequestForReportsAndTheLinesAfterItAreCut) {
  const struct {
    const char* name;
    const char* message;
    // The exact result expected, so the white space before the request has to go too: two spaces
    // in the first case, a newline in the second. A message without the request comes back
    // unchanged.
    const char* text;
  } cases[] = {
      {"CheckWithBacktrace",
       "Expected d >= 0 to be true, but got false.  (Could this error message be improved?  If so, please "
       "report an enhancement request to PyTorch.)\nException raised from foo at bar.cpp:12 (most recent "
       "call first):\nframe #0: c10::Error::Error()",
       "Expected d >= 0 to be true, but got false."},
      {"RequestOnItsOwnLine",
       "The following operation failed in the TorchScript interpreter.\nRuntimeError: bad\n(Could this error "
       "message be improved?  If so, please report an enhancement request to PyTorch.)\n",
       "The following operation failed in the TorchScript interpreter.\nRuntimeError: bad"},
      {"NoRequest", "PytorchStreamReader failed locating file data.pkl: file not found",
       "PytorchStreamReader failed locating file data.pkl: file not found"},
      {"OnlyTheRequest", "(Could this error message be improved?  If so, ...)", ""},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.name);
    EXPECT_EQ(libraryErrorText(item.message), item.text);
  }
}

}  // namespace
}  // namespace platform::detail
