// The Models page on screen: every lineup row with the lineup's own texts and its Details
// disclosure word for word; the memory reading only while the page is seen with a model
// loaded; a stored model outside the lineup named, never Active; and "Use this model"
// loading the row's model through the controller's loader with its progress, ending
// Active with the choice saved (in the run's scratch settings).
#pragma once

namespace quedra::selftest {

struct SelfTestRun;

void checkModelsPage(SelfTestRun& run);

}  // namespace quedra::selftest
