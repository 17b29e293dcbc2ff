// Writes a transcript to the desktop's clipboard (and its primary selection, where the
// desktop has one). Main thread only.
#pragma once

#include <memory>
#include <string>

namespace quedra {

class PasteboardWriting {
 public:
  virtual ~PasteboardWriting() = default;
  // Replaces the clipboard's contents with `text` as plain text; true when it was set.
  virtual bool setTranscript(const std::string& text) = 0;
};

// The desktop's general clipboard and primary selection (a Qt application object must
// exist).
std::unique_ptr<PasteboardWriting> makeGeneralPasteboard();

}  // namespace quedra
