// Whether a page drawn at a given window size stays inside that window, for offscreen
// page tests.
#pragma once

#include <string>
#include <vector>

class QWidget;

namespace quedra::testing {

// The visible widgets below `window` whose right edge lies past the window's, each as
// "<class> \"<text>\" ends at <x> of <width>"; empty when everything fits.
std::vector<std::string> pastTheRightEdge(const QWidget& window);

}  // namespace quedra::testing
