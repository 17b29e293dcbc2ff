/*
 * Holds the table that fixes which self-test groups exist and in what order they stand, and looks
 * a group up by name. Each row pairs a name with a plain function pointer, and the one argument a
 * group receives is the SelfTestRun. The lookup walks the same table, so a new row can be found by
 * its name without further work.
 */
#include "Quedra/selftest/CheckGroup.hpp"

#include "Quedra/selftest/checks/AppIconChecks.hpp"
#include "Quedra/selftest/checks/CaptureChecks.hpp"
#include "Quedra/selftest/checks/CaptureDeviceChecks.hpp"
#include "Quedra/selftest/checks/DeliveryChecks.hpp"
#include "Quedra/selftest/checks/EvaluationRecordChecks.hpp"
#include "Quedra/selftest/checks/HistoryFileChecks.hpp"
#include "Quedra/selftest/checks/HistoryPageDeleteChecks.hpp"
#include "Quedra/selftest/checks/HistoryRecordingChecks.hpp"
#include "Quedra/selftest/checks/HistorySearchChecks.hpp"
#include "Quedra/selftest/checks/HoldOrTapChecks.hpp"
#include "Quedra/selftest/checks/HomePageChecks.hpp"
#include "Quedra/selftest/checks/LivePreviewChecks.hpp"
#include "Quedra/selftest/checks/MainMenuChecks.hpp"
#include "Quedra/selftest/checks/MicrophoneChecks.hpp"
#include "Quedra/selftest/checks/ModelLineupChecks.hpp"
#include "Quedra/selftest/checks/ModelsPageChecks.hpp"
#include "Quedra/selftest/checks/NormalizationChecks.hpp"
#include "Quedra/selftest/checks/OwnershipChecks.hpp"
#include "Quedra/selftest/checks/PasteLastChecks.hpp"
#include "Quedra/selftest/checks/ShortcutChecks.hpp"
#include "Quedra/selftest/checks/ShortcutRegistrationChecks.hpp"
#include "Quedra/selftest/checks/SidebarChecks.hpp"
#include "Quedra/selftest/checks/StartAtLoginChecks.hpp"
#include "Quedra/selftest/checks/StatsFileChecks.hpp"
#include "Quedra/selftest/checks/StatsRecordingChecks.hpp"
#include "Quedra/selftest/checks/StatsValueChecks.hpp"
#include "Quedra/selftest/checks/TrayMarkChecks.hpp"
#include "Quedra/selftest/checks/TrayMenuChecks.hpp"
#include "Quedra/selftest/checks/UpdaterHookChecks.hpp"
#include "Quedra/selftest/checks/VocabularyChecks.hpp"
#include "Quedra/selftest/checks/VocabularySearchChecks.hpp"
#include "Quedra/selftest/checks/WindowLayoutChecks.hpp"

namespace quedra::selftest {

// Built on the first call and kept until the program ends; the language lets just one thread build
// it. The names are views of string literals, which live as long as the program, whereas a view of
// a temporary string would dangle. Rows cannot be reordered freely: "normalization" continues on
// the controller of "completion", so it must stay below it.
const std::vector<CheckGroup>& checkGroups() {
  // Rules first, then the delivery road (whose controller later groups may take), capture,
  // the models, the shortcut's gestures and registration, then the windows and the
  // application's shell.
  static const std::vector<CheckGroup> groups = {
      {"shortcuts", checkShortcuts},
      {"eligibility", checkInsertionEligibility},
      {"delivery", checkDelivery},
      {"completion", checkCompletionPath},
      {"paste-last", checkPasteLast},
      {"capture-writer", checkCaptureWriter},
      {"recording-lifecycle", checkRecordingLifecycle},
      {"live-preview", checkLivePreview},
      {"capture-device", checkCaptureDevice},
      {"microphone-choice", checkMicrophoneChoice},
      {"evaluation-records", checkEvaluationRecords},
      {"model-lineup", checkModelLineup},
      {"cancellation", checkCancellation},
      {"hold-or-tap", checkHoldOrTap},
      {"shortcut-registration", checkShortcutRegistration},
      // History and Stats, each over storages of its own.
      {"history-search", checkHistorySearch},
      {"history-file", checkHistoryFile},
      {"history-recording", checkHistoryRecording},
      {"history-delete", checkHistoryDelete},
      {"history-page-delete", checkHistoryPageDelete},
      {"stats-file", checkStatsFile},
      {"stats-recording", checkStatsRecording},
      {"stats-values", checkStatsValues},
      {"stats-reset", checkStatsReset},
      {"stats-history-independence", checkStatsHistoryIndependence},
      // Normalization and vocabulary continue on the completion path's controller.
      {"normalization", checkNormalization},
      {"vocabulary", checkVocabulary},
      {"vocabulary-search", checkVocabularySearch},
      // The windows and the application's shell.
      {"window-layout", checkWindowLayout},
      {"sidebar", checkSidebar},
      {"models-page", checkModelsPage},
      {"home-page", checkHomePage},
      {"ownership", checkOwnership},
      {"tray-menu", checkTrayMenu},
      {"start-at-login", checkStartAtLogin},
      {"tray-mark", checkTrayMark},
      {"app-icon", checkAppIcon},
      {"updater-hook", checkUpdaterHook},
      {"main-menu", checkMainMenu},
  };
  // The same const vector is returned at each call and never reallocates, so references and
  // pointers to its rows stay valid.
  return groups;
}

// Compares whole names, case included: "paste-last" is found at the fifth row, while "paste" finds
// nothing. Of two rows sharing a name the upper one would be returned, so names must stay unique.
// Finding a group does not run those above it, which matters for a group that continues on an
// earlier one's state.
const CheckGroup* findCheckGroup(std::string_view name) {
  // The loop variable must be a reference: the address returned is then that of the row in the
  // table, not of a copy that ends with the iteration.
  for (const auto& group : checkGroups())
    if (group.name == name) return &group;
  // Also the answer for an empty name, as no row has one; callers must test the pointer before
  // using it.
  return nullptr;
}

}  // namespace quedra::selftest
