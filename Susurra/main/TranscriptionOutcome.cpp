/*
 * Turns batch outcomes into optional result lists position by position, so entry i still belongs
 * to input i; a failure becomes an empty optional and its error is dropped.
 */
#include "Susurra/main/TranscriptionOutcome.hpp"

namespace susurra {

std::vector<std::optional<TranscriptionResults>> toOptionalArrays(
    const std::vector<TranscriptionOutcome>& outcomes) {
  std::vector<std::optional<TranscriptionResults>> lists;
  lists.reserve(outcomes.size());
  for (const auto& outcome : outcomes) {
    if (isSuccess(outcome)) {
      lists.emplace_back(std::get<TranscriptionResults>(outcome));
    } else {
      lists.emplace_back(std::nullopt);
    }
  }
  return lists;
}

}  // namespace susurra
