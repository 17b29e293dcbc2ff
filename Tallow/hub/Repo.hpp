// A hub repository: its id ("owner/name") and kind, whose raw values are also the path
// words of the hub's interface and of the cache. JSON: {"id": ..., "type": ...}. Value.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace tallow {

enum class RepoType { models, datasets, spaces };

std::string rawValue(RepoType type);
// Exactly "models", "datasets" or "spaces"; nothing for any other text.
std::optional<RepoType> repoTypeFromRaw(std::string_view raw);

struct Repo {
  std::string id;
  RepoType type = RepoType::models;
  friend bool operator==(const Repo&, const Repo&) = default;
};

// Writes "id" then "type"; reading requires both and a known type (else throws
// nlohmann::json::exception).
void to_json(nlohmann::json& json, const Repo& repo);
void from_json(const nlohmann::json& json, Repo& repo);
void to_json(nlohmann::json& json, const RepoType& type);
void from_json(const nlohmann::json& json, RepoType& type);

}  // namespace tallow
