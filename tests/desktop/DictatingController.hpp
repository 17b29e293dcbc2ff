// The controller the dictation suites of the desktop session drive.
#pragma once

#include <memory>

#include "Quedra/controller/Controller.hpp"

namespace quedra::desktop_testing {

// A controller over in-memory history and statistics, with the Qt interface, a scripted
// normalizer and the test microphone ("mic") chosen, started; its model loads in the
// background from the models folder the suite prepared.
std::unique_ptr<Controller> startDictatingController();

}  // namespace quedra::desktop_testing
