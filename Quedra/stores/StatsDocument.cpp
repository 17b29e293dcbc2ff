/*
 * Converts the statistics between StatsDocument and compact JSON. `encode` lets errors out to its
 * caller, while `decode` turns any exception derived from std::exception into nullopt. Both must
 * use the same key names, since reading requires each key that writing produces.
 */
#include "Quedra/stores/StatsDocument.hpp"

#include <nlohmann/json.hpp>

#include "Quedra/core/Error.hpp"
#include "Quedra/stores/JsonFields.hpp"

namespace quedra {
namespace {

// Throws on the first member that does not fit. `decode` does not skip such a day, so one bad day
// makes the whole document undecodable.
StatsDay decodeDay(const nlohmann::json& object) {
  StatsDay day;
  day.day = json_fields::string(object, "day");
  day.words = json_fields::integer(object, "words");
  day.recordingSeconds = json_fields::number(object, "recordingSeconds");
  day.dictations = json_fields::integer(object, "dictations");
  const auto& identifiers = json_fields::member(object, "appBundleIdentifiers");
  if (!identifiers.is_array()) throw Error("appBundleIdentifiers is not an array");
  for (const auto& identifier : identifiers) {
    if (!identifier.is_string()) throw Error("a bundle identifier is not a string");
    day.appBundleIdentifiers.push_back(identifier.get<std::string>());
  }
  return day;
}

}  // namespace

std::string StatsDocument::encode() const {
  auto jsonDays = nlohmann::ordered_json::array();
  for (const auto& day : days) {
    // The ordered JSON type keeps the keys in the order written here. A day without applications
    // gets an empty array, which `decodeDay` accepts, whereas a missing member would fail.
    jsonDays.push_back({{"day", day.day},
                        {"words", day.words},
                        {"recordingSeconds", json_fields::finite(day.recordingSeconds, "recordingSeconds")},
                        {"dictations", day.dictations},
                        {"appBundleIdentifiers", day.appBundleIdentifiers}});
  }
  const nlohmann::ordered_json document = {{"version", version}, {"days", std::move(jsonDays)}};
  return json_fields::compact(document, "statistics");
}

std::optional<StatsDocument> StatsDocument::decode(std::string_view bytes) {
  try {
    const auto object = nlohmann::json::parse(bytes);
    StatsDocument document;
    // Only read, not compared with kCurrentVersion: a caller that accepts one version has to check
    // it.
    document.version = json_fields::integer(object, "version");
    const auto& days = json_fields::member(object, "days");
    if (!days.is_array()) return std::nullopt;
    for (const auto& day : days) document.days.push_back(decodeDay(day));
    return document;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace quedra
