// The Models page's rules without widgets: each lineup card's state, the notice about a
// saved model outside the lineup, the rating steps and the memory line. Pure functions;
// thread-safe.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "Quedra/controller/ModelLoadFailure.hpp"
#include "Quedra/speech/SupportedModels.hpp"
#include "Quedra/system/MemoryReading.hpp"

namespace quedra {

// A lineup card: the selected model, another model already on this computer, or one that
// must be downloaded first.
enum class ModelRowState { active, use, download };

namespace model_rows {

// `inUse`: the card's model is loaded or loading. The selected model counts as active only
// then; selected but idle (a first start, or after a failed load) it offers "Use this
// model" like any other card, so the page always has a way to load it.
ModelRowState state(const std::string& selectedModel, const std::string& entryID, bool cached, bool inUse);
// The card's button: "Use this model" for a model on this computer, "Download and use" for
// one still to fetch, "Retry" once its last load failed.
std::string buttonTitle(bool cached, bool failed);
// Beside the active card's mark: "Downloading\u2026" while a model not yet on this computer
// loads, "Converting\u2026" once the loader's `status` says it converts, "Loading\u2026" while
// one on it loads or once the loader's status says it loads, "Active" once loaded.
std::string activeLabel(bool loading, bool cached, const std::string& status = {});
// The card's failure lines, "Download failed" for a model that was still to fetch,
// "Conversion failed" when its files came but the converter failed on them, or "Loading
// failed" for one that was on this computer, then the reason (without the label's words
// again); nullopt unless `failure` is this card's model, and once a failed download's model
// is on this computer (`cached`) after all.
std::optional<std::string> failureLine(const std::optional<ModelLoadFailure>& failure,
                                       const std::string& entryID, bool cached);
// The size line: the download size while the model must be fetched; once it is on this
// computer, no download is offered.
std::string sizeLine(const SupportedModel& entry, bool cached);
// The warning shown while the saved model is not in the lineup; nullopt while it is.
std::optional<std::string> notice(const std::string& selectedModel);
// Which of the three steps are filled for a rating at `position` (0, 1 or 2).
std::array<bool, 3> ratingSteps(int position);
// The language picker shows on the active card of every model but Parakeet.
bool showsLanguagePicker(ModelRowState state, const std::string& entryID);
// "Quedra memory usage · " and the reading.
std::string memoryLine(const MemoryReading& reading);

}  // namespace model_rows
}  // namespace quedra
