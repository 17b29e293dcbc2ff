// Handling events until the widgets' layout has settled, for the self-test's pictures and
// the offscreen page tests alike.
#pragma once

#include <functional>

namespace quedra::selftest {

// Runs `round` (a turn of event handling) again and again until one delivers no layout
// request. A layout request can post the next one (a page that rearranges itself when
// resized changes its minimum, and the scroll view around it resizes it again), so a fixed
// number of rounds, or of milliseconds, leaves a busy machine's page half laid out.
void untilLayoutSettles(const std::function<void()>& round);

}  // namespace quedra::selftest
