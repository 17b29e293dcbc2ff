/*
 * Cuts the message at the library's report request, then trims the white space left at its end.
 */
#include "platform/ml/detail/LibraryErrorText.hpp"

namespace platform::detail {
namespace {

constexpr std::string_view kReportRequest = "(Could this error message be improved?";
constexpr std::string_view kWhiteSpace = " \t\r\n";

}  // namespace

std::string libraryErrorText(std::string_view message) {
  // Without the request, find gives npos and substr keeps everything.
  message = message.substr(0, message.find(kReportRequest));
  const std::size_t last = message.find_last_not_of(kWhiteSpace);
  return std::string(message.substr(0, last == std::string_view::npos ? 0 : last + 1));
}

}  // namespace platform::detail
