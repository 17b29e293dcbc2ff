// The public entry to the hub client: one HubApi built with the client's defaults, with
// listing, snapshot and the local repository folder. A value; copies share the client's
// network monitor. Thread-safe as HubApi is.
#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Tallow/hub/HubApi.hpp"

namespace tallow {

class HubApiWrapper {
 public:
  HubApiWrapper(std::optional<std::filesystem::path> downloadBase, std::optional<std::string> hfToken,
                std::optional<std::string> endpoint, bool useBackgroundSession);
  // Built on first use with every argument absent.
  static const HubApiWrapper& shared();

  const HubApi& impl() const { return impl_; }

  std::filesystem::path snapshot(const Repo& repo, const std::string& revision,
                                 const std::vector<std::string>& globs,
                                 const HubApi::ProgressHandler& progressHandler = {},
                                 std::stop_token stop = {}) const {
    return impl_.snapshot(repo, revision, globs, progressHandler, stop);
  }
  std::vector<std::string> getFilenames(const Repo& repo, const std::string& revision,
                                        const std::vector<std::string>& globs,
                                        std::stop_token stop = {}) const {
    return impl_.getFilenames(repo, revision, globs, stop);
  }
  std::filesystem::path localRepoLocation(const Repo& repo) const { return impl_.localRepoLocation(repo); }

 private:
  HubApi impl_;
};

}  // namespace tallow
