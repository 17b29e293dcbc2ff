/*
 * Turns the selected model, whether its files are present, the loader's status and the last
 * failure into the words and state a card shows, keeping nothing between calls. Status texts and
 * error reasons are recognised by their opening English words, so rewording them where they are
 * produced changes which label appears here.
 */
#include "Quedra/controller/ModelRows.hpp"

#include "Quedra/speech/SupportedModels.hpp"

namespace quedra::model_rows {

ModelRowState state(const std::string& selectedModel, const std::string& entryID, bool cached, bool inUse) {
  // Both tests must hold: a selected model that is not in use falls through and is judged by its
  // files alone, like the other cards.
  if (selectedModel == entryID && inUse) return ModelRowState::active;
  return cached ? ModelRowState::use : ModelRowState::download;
}

std::string buttonTitle(bool cached, bool failed) {
  if (failed) return "Retry";
  return cached ? "Use this model" : "Download and use";
}

std::string activeLabel(bool loading, bool cached, const std::string& status) {
  if (!loading) return "Active";
  // A model still to fetch is downloaded, then converted, then loaded.
  if (status.starts_with("Converting")) return "Converting\u2026";
  // The status counts even when `cached` is false: a model just fetched with status "Warming up"
  // reads as loading, not downloading.
  if (cached || status.starts_with("Loading") || status.starts_with("Warming up")) return "Loading\u2026";
  return "Downloading\u2026";
}

std::optional<std::string> failureLine(const std::optional<ModelLoadFailure>& failure,
                                       const std::string& entryID, bool cached) {
  if (!failure || failure->model != entryID) return std::nullopt;
  // The files came since (a conversion): the download's error no longer holds.
  if (!failure->onComputer && cached) return std::nullopt;
  const std::string& reason = failure->reason;
  // The files came whole and the converter failed on them: they stay for the retry.
  const std::string converting = "Failed to convert ";
  // Without ": " there is no cause to cut out, so such a reason falls through to the download
  // label with its full text.
  if (!failure->onComputer && reason.starts_with(converting) && reason.find(": ") != std::string::npos) {
    // "Failed to convert m: bad header: 3" gives "Bad header: 3", since the cut is at the first
    // separator.
    std::string cause = reason.substr(reason.find(": ") + 2);
    if (!cause.empty() && cause[0] >= 'a' && cause[0] <= 'z')
      cause[0] = static_cast<char>(cause[0] - 'a' + 'A');
    return "Conversion failed\n" + cause;
  }
  const std::string label = failure->onComputer ? "Loading failed" : "Download failed";
  // Some errors already begin with the label's words.
  const std::string repeated = label + ": ";
  // "Loading failed: no space" becomes "Loading failed", then "no space" on the next line.
  return label + "\n" + (reason.starts_with(repeated) ? reason.substr(repeated.size()) : reason);
}

std::string sizeLine(const SupportedModel& entry, bool cached) {
  return cached ? "On this computer \u00B7 no download needed" : entry.downloadSize;
}

std::optional<std::string> notice(const std::string& selectedModel) {
  if (SupportedModels::isSupported(selectedModel)) return std::nullopt;
  const std::string first =
      selectedModel.empty()
          ? "No model is selected."
          : "\u201C" + selectedModel + "\u201D is no longer offered. Choose a supported model below.";
  return first + " Your saved choice is unchanged \u2014 use a model below to load it.";
}

// Steps fill from the left: position 1 gives true, true, false, and a negative position fills
// none.
std::array<bool, 3> ratingSteps(int position) { return {0 <= position, 1 <= position, 2 <= position}; }

bool showsLanguagePicker(ModelRowState state, const std::string& entryID) {
  return state == ModelRowState::active && entryID != "parakeet-tdt-0.6b-v3";
}

std::string memoryLine(const MemoryReading& reading) {
  return "Quedra memory usage \u00B7 " + reading.display();
}

}  // namespace quedra::model_rows
