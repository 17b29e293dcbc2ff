// The one QApplication of the test process, drawing off screen.
#pragma once

namespace quedra::testing {

// Creates the application on first use (QT_QPA_PLATFORM=offscreen).
void ensureQtApplication();
// Runs the Qt events that are pending now.
void processQtEvents();

}  // namespace quedra::testing
