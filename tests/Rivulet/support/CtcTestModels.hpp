// Tiny CTC keyword model sets for the spotting tests and benchmarks. Both use a letter
// vocabulary ("<unk>" 0, "▁" 1, "a" to "z" 2 to 27, the blank 28) with its tokenizer.json
// and vocab.json, and hear one CTC class per frame.
//
// - The TorchScript set has 1600-sample frames (150 a window, so the windows of long audio
//   start on a frame) and reads each frame's mean sample as a code: 0 is the blank, code c
//   (a mean of c/64) is class c - 1. `CtcSpeech` writes samples that spell words that way.
// - The scripted set answers with FakeModels over frames of a size the test picks: the
//   encoder hands the frame means of its window to a function that picks each frame's class.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Rivulet/vocabulary/spotting/CtcModels.hpp"

namespace rivulet::testing {

inline constexpr std::int64_t kCtcBlank = 28;
inline constexpr std::int64_t kCtcClasses = 29;
inline constexpr std::int64_t kCtcFrameSamples = 1600;

// "▁" then the letters of `text` lower-cased; spaces become "▁"; other characters are
// skipped.
std::vector<std::int64_t> ctcLetterIds(const std::string& text);

// tokenizer.json (the letter pieces, no merges) and vocab.json into `folder`.
void writeLetterTokenizer(const std::filesystem::path& folder);

// The TorchScript models, tokenizer and vocabulary into `folder`; returns it.
std::filesystem::path writeTinyCtcSet(const std::filesystem::path& folder);
// The TorchScript set written once for the run, for the suites that only load it.
const std::filesystem::path& tinyCtcSet();

// Samples the TorchScript set hears as the given classes.
class CtcSpeech {
 public:
  CtcSpeech& pause(std::int64_t frames);
  // "▁" and the word's letters, one frame each, a blank between repeated letters; returns
  // the word's first frame.
  std::int64_t say(const std::string& word);
  const std::vector<float>& samples() const { return samples_; }
  std::int64_t frames() const { return static_cast<std::int64_t>(samples_.size()) / kCtcFrameSamples; }

 private:
  void push(std::int64_t classId);
  std::vector<float> samples_;
};

// The class of every frame of a window from the frames' mean samples.
using FrameClasses = std::function<std::vector<std::int64_t>(const std::vector<float>& frameMeans)>;

// A set over FakeModels whose encoder answers with `classes` (raw logits: 10 for the
// chosen class, -10 elsewhere; frames past the answer are blanks), with the letter
// tokenizer in `folder` as its directory.
std::shared_ptr<const CtcModels> scriptedCtcModels(const std::filesystem::path& folder, FrameClasses classes,
                                                   std::int64_t frameSamples = kCtcFrameSamples);

}  // namespace rivulet::testing
