// The one QApplication of the test process, drawing off screen.
#pragma once

namespace quedra::testing {

// Creates the application on first use (QT_QPA_PLATFORM=offscreen).
void ensureQtApplication();
// Delivers the Qt events that are pending now, and those they post in turn, however long
// that takes, until the widgets' layout has settled.
void processQtEvents();

}  // namespace quedra::testing
