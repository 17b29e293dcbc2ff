// The words a live preview shows: a plain value that may cross threads freely.
#pragma once

#include <string>
#include <vector>

#include "Rivulet/asr/result/WordTiming.hpp"

namespace quedra {

struct LivePreviewText {
  std::vector<rivulet::WordTiming> words;

  // The words joined with one space; empty without words.
  std::string text() const {
    std::string joined;
    for (const rivulet::WordTiming& word : words) {
      if (!joined.empty()) joined += ' ';
      joined += word.word;
    }
    return joined;
  }
};

}  // namespace quedra
