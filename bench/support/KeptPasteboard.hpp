// A clipboard for the delivery benchmarks: it keeps the last transcript and never touches
// the desktop, so the road is measured without a display.
#pragma once

#include <string>

#include "Quedra/delivery/PasteboardWriting.hpp"

namespace quedra::bench {

class KeptPasteboard final : public PasteboardWriting {
 public:
  bool setTranscript(const std::string& text) override {
    last = text;
    return true;
  }
  std::string last;
};

}  // namespace quedra::bench
