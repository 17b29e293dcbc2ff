// What the Home page reads: the newest transcript.
#include "Quedra/dictation/Controller.hpp"

namespace quedra {

std::optional<std::string> Controller::newestTranscript() const { return std::nullopt; }

}  // namespace quedra
