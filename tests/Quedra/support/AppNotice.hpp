// What the application's persistence and normalization diagnostics leave in the log.
#pragma once

#include <string>

#include "tests/support/LogCapture.hpp"

namespace quedra::testing {

// Expects `capture` to hold one record: a notice of the application's subsystem in
// `category` saying `message`.
void expectOneAppNotice(const testing_support::LogCapture& capture, const std::string& category,
                        const std::string& message);

}  // namespace quedra::testing
