/*
 * Converts a history entry to and from its JSON line, with json_fields checking values in both
 * directions. Encoding lets errors reach the caller, while decoding turns them into an empty
 * result.
 */
#include "Quedra/stores/HistoryEntry.hpp"

#include <nlohmann/json.hpp>

#include "Quedra/stores/JsonFields.hpp"

namespace quedra {

std::string HistoryEntry::encode() const {
  // An ordered_json keeps keys in insertion order, so "app", when present, lands between "date"
  // and "wordCount".
  nlohmann::ordered_json object = {
      {"id", id.string()},
      {"text", text},
      {"date", json_fields::finite(date.secondsSinceReferenceDate, "date")},
  };
  if (app) object["app"] = {{"bundleIdentifier", app->bundleIdentifier}, {"name", app->name}};
  object["wordCount"] = wordCount;
  object["recordingDuration"] = json_fields::finite(recordingDuration, "recordingDuration");
  object["model"] = model;
  return json_fields::compact(object, "history entry");
}

std::optional<HistoryEntry> HistoryEntry::decode(std::string_view line) {
  try {
    const auto object = nlohmann::json::parse(line);
    HistoryEntry entry;
    // The default id is random, so it must be overwritten here for the entry to keep its stored
    // identity.
    entry.id = json_fields::uuid(object, "id");
    entry.text = json_fields::string(object, "text");
    entry.date = platform::Date{json_fields::number(object, "date")};
    if (const auto found = object.find("app"); found != object.end() && !found->is_null()) {
      entry.app = DestinationApp{json_fields::string(*found, "bundleIdentifier"),
                                 json_fields::string(*found, "name")};
    }
    entry.wordCount = json_fields::integer(object, "wordCount");
    entry.recordingDuration = json_fields::number(object, "recordingDuration");
    entry.model = json_fields::string(object, "model");
    // Reached only once every required field was read, so no half-filled entry gets out.
    return entry;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace quedra
