/*
 * Converts repository kinds and ids to and from text and JSON. Both JSON directions go through
 * rawValue and repoTypeFromRaw, so a new kind has to be added to both.
 */
#include "Tallow/hub/Repo.hpp"

#include <nlohmann/json.hpp>

namespace tallow {

std::string rawValue(RepoType type) {
  switch (type) {
    case RepoType::models:
      return "models";
    case RepoType::datasets:
      return "datasets";
    case RepoType::spaces:
      return "spaces";
  }
  // Reached only by a value outside the enumerators, such as one made by a cast.
  return "models";
}

std::optional<RepoType> repoTypeFromRaw(std::string_view raw) {
  if (raw == "models") return RepoType::models;
  if (raw == "datasets") return RepoType::datasets;
  if (raw == "spaces") return RepoType::spaces;
  return std::nullopt;
}

void to_json(nlohmann::json& json, const RepoType& type) { json = rawValue(type); }

void from_json(const nlohmann::json& json, RepoType& type) {
  const auto parsed = repoTypeFromRaw(json.get<std::string>());
  if (!parsed) throw nlohmann::json::other_error::create(501, "unknown repository type", &json);
  type = *parsed;
}

void to_json(nlohmann::json& json, const Repo& repo) {
  json = nlohmann::ordered_json{{"id", repo.id}, {"type", rawValue(repo.type)}};
}

void from_json(const nlohmann::json& json, Repo& repo) {
  repo.id = json.at("id").get<std::string>();
  // A missing or unknown type throws after the id is assigned, leaving `repo` half written.
  repo.type = json.at("type").get<RepoType>();
}

}  // namespace tallow
