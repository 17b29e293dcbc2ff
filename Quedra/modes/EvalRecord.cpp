/*
 * Turns an evaluation result into one JSON line and back. Both directions spell out the same key
 * names and enum words, so a change in one must be made in the other or written lines stop being
 * readable. Optional fields are left out when absent, and a missing key reads as absent; the other
 * keys are required. JSON failures become an Error on writing and nullopt on reading.
 */
#include "Quedra/modes/EvalRecord.hpp"

#include <nlohmann/json.hpp>

#include "Quedra/core/Error.hpp"

namespace quedra {

std::string_view rawValue(EvalOutcome outcome) {
  switch (outcome) {
    case EvalOutcome::speech:
      return "speech";
    case EvalOutcome::empty:
      return "empty";
    case EvalOutcome::error:
      break;
  }
  return "error";
}

std::string_view rawValue(EvalVocabularySource source) {
  return source == EvalVocabularySource::scratch ? "scratch" : "scratchEmpty";
}

std::string EvalRecord::jsonLine() const {
  // nlohmann::json objects keep their keys sorted and never escape "/".
  nlohmann::json json = nlohmann::json::object();
  json["file"] = file;
  if (fileSha256) json["fileSha256"] = *fileSha256;
  // Presence decides, not content: an empty text that is set is still written, as "".
  if (raw) json["raw"] = *raw;
  if (final) json["final"] = *final;
  json["normalizationFailed"] = normalizationFailed;
  json["outcome"] = std::string(rawValue(outcome));
  if (error) json["error"] = *error;
  json["model"] = model;
  json["appVersion"] = appVersion;
  json["buildRevision"] = buildRevision;
  json["vocabularySource"] = std::string(rawValue(vocabularySource));
  json["loadSeconds"] = loadSeconds;
  if (transcribeSeconds) json["transcribeSeconds"] = *transcribeSeconds;
  if (normalizeSeconds) json["normalizeSeconds"] = *normalizeSeconds;
  try {
    // Text is checked for UTF-8 here and not when it is assigned above, so the try need cover just
    // this call.
    return json.dump();
  } catch (const nlohmann::json::exception& failure) {
    throw Error(std::string("The evaluation record could not be encoded: ") + failure.what());
  }
}

std::optional<EvalRecord> EvalRecord::fromJsonLine(std::string_view line) {
  try {
    // Throws on malformed text and on anything but white space after the value, so a line feed at
    // the end is fine. An array or a number parses but fails at the first at().
    const auto json = nlohmann::json::parse(line);
    EvalRecord record;
    record.file = json.at("file").get<std::string>();
    const auto optionalText = [&](const char* key) -> std::optional<std::string> {
      // A key present with null is not absent: get then throws and the whole line is refused.
      if (!json.contains(key)) return std::nullopt;
      return json.at(key).get<std::string>();
    };
    const auto optionalNumber = [&](const char* key) -> std::optional<double> {
      if (!json.contains(key)) return std::nullopt;
      return json.at(key).get<double>();
    };
    record.fileSha256 = optionalText("fileSha256");
    record.raw = optionalText("raw");
    record.final = optionalText("final");
    record.normalizationFailed = json.at("normalizationFailed").get<bool>();
    const auto outcome = json.at("outcome").get<std::string>();
    if (outcome == "speech") {
      record.outcome = EvalOutcome::speech;
    } else if (outcome == "empty") {
      record.outcome = EvalOutcome::empty;
    } else if (outcome == "error") {
      record.outcome = EvalOutcome::error;
    } else {
      // An unknown word refuses the line; keeping the default would make it pass for a real error
      // outcome.
      return std::nullopt;
    }
    record.error = optionalText("error");
    record.model = json.at("model").get<std::string>();
    record.appVersion = json.at("appVersion").get<std::string>();
    record.buildRevision = json.at("buildRevision").get<std::string>();
    const auto source = json.at("vocabularySource").get<std::string>();
    if (source == "scratch") {
      record.vocabularySource = EvalVocabularySource::scratch;
    } else if (source == "scratchEmpty") {
      record.vocabularySource = EvalVocabularySource::scratchEmpty;
    } else {
      return std::nullopt;
    }
    record.loadSeconds = json.at("loadSeconds").get<double>();
    record.transcribeSeconds = optionalNumber("transcribeSeconds");
    record.normalizeSeconds = optionalNumber("normalizeSeconds");
    return record;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

}  // namespace quedra
