// "--self-test --render-waveform <png>" and its siblings: one view of the application, on
// a test controller put into a fixed state, drawn at scale 2 into a PNG file. Main thread,
// with the Qt application running.
#pragma once

#include <string>

namespace quedra::selftest {

struct SelfTestRun;

// Renders the view `option` names ("--render-waveform", "--render-memory" or
// "--render-model-selection") to `path` and prints its "PASS: " line. Throws
// SelfTestFailure when the view draws nothing or the PNG cannot be written.
void renderPreview(const std::string& option, const std::string& path, SelfTestRun& run);

}  // namespace quedra::selftest
