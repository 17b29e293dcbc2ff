// The kind or the message of the typed error a call throws, for tables of refusals: a call
// that throws none fails the test.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace testing_support {

// `Error` is a package's error with a kind(); `message`, when given, receives its text.
template <typename Error>
typename Error::Kind thrownKind(const std::function<void()>& run, std::string* message = nullptr) {
  try {
    run();
  } catch (const Error& error) {
    if (message) *message = error.what();
    return error.kind();
  }
  ADD_FAILURE() << "no error thrown";
  return typename Error::Kind{};
}

// The message of the `Error` that `run` throws.
template <typename Error>
std::string thrownMessage(const std::function<void()>& run) {
  std::string message;
  thrownKind<Error>(run, &message);
  return message;
}

}  // namespace testing_support
