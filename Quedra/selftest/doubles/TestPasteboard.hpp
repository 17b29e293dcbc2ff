// The clipboard of the delivery checks: keeps the last text it accepted and counts every
// write; refuses them all while `fails` is set. Main thread only.
#pragma once

#include <optional>
#include <string>

#include "Quedra/delivery/PasteboardWriting.hpp"

namespace quedra::selftest {

class TestPasteboard final : public PasteboardWriting {
 public:
  bool setTranscript(const std::string& text) override {
    ++writes;
    if (fails) return false;
    contents = text;
    return true;
  }

  std::optional<std::string> contents;
  int writes = 0;
  bool fails = false;
};

}  // namespace quedra::selftest
