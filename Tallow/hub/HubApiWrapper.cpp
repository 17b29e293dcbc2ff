/*
 * Builds the HubApi behind each wrapper, and one shared instance for the whole process.
 */
#include "Tallow/hub/HubApiWrapper.hpp"

namespace tallow {

HubApiWrapper::HubApiWrapper(std::optional<std::filesystem::path> downloadBase,
                             std::optional<std::string> hfToken, std::optional<std::string> endpoint,
                             bool useBackgroundSession)
    : impl_(HubApi::Options{std::move(downloadBase), std::move(hfToken), std::move(endpoint),
                            useBackgroundSession, std::nullopt}) {}

const HubApiWrapper& HubApiWrapper::shared() {
  // Never deleted, so references to it stay valid during static destruction. Initialization runs
  // once even when several threads arrive together.
  static const HubApiWrapper* instance = new HubApiWrapper(std::nullopt, std::nullopt, std::nullopt, false);
  return *instance;
}

}  // namespace tallow
