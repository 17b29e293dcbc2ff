#include "Quedra/speech/SupportedModels.hpp"

namespace quedra {

std::string_view rawValue(SpeedRating rating) {
  switch (rating) {
    case SpeedRating::slow:
      return "Slow";
    case SpeedRating::balanced:
      return "Balanced";
    case SpeedRating::fast:
      return "Fast";
  }
  return {};
}

std::string_view rawValue(AccuracyRating rating) {
  switch (rating) {
    case AccuracyRating::lower:
      return "Lower";
    case AccuracyRating::balanced:
      return "Balanced";
    case AccuracyRating::high:
      return "High";
  }
  return {};
}

std::optional<SpeedRating> speedRatingFromRawValue(std::string_view text) {
  for (auto rating : {SpeedRating::slow, SpeedRating::balanced, SpeedRating::fast})
    if (rawValue(rating) == text) return rating;
  return std::nullopt;
}

std::optional<AccuracyRating> accuracyRatingFromRawValue(std::string_view text) {
  for (auto rating : {AccuracyRating::lower, AccuracyRating::balanced, AccuracyRating::high})
    if (rawValue(rating) == text) return rating;
  return std::nullopt;
}

namespace SupportedModels {

const std::vector<SupportedModel>& all() {
  static const std::vector<SupportedModel> lineup{
      {"parakeet-tdt-0.6b-v3", "Parakeet v3 \u00B7 fast \u00B7 recommended", "\u2248469 MB one-time download",
       "Adds \u224823 MB while loaded (29 MB no-model baseline) \u2014 separate from download size",
       "Cached load \u22480.2 s; \u224860 s of dictation \u2192 \u22480.2 s transcription-to-clipboard. "
       "Apple M4 Pro/48 GB, single samples",
       "Silence stays empty (\u201CNo speech detected\u201D); background speech does not leak in. Keeps "
       "instruction "
       "verbs. Numbers arrive as words and acronyms may need spacing fixes \u2014 recurring names go in "
       "Vocabulary",
       "Language: automatic \u00B7 25 languages", SpeedRating::fast, AccuracyRating::high},
      {"openai_whisper-large-v3-v20240930_turbo", "Large v3 Turbo \u00B7 balanced \u00B7 slower alternative",
       "\u22481.58 GB one-time download; first setup takes \u224876 s downloading plus \u2248173 s first "
       "load",
       "Adds \u224860 MB while loaded (29 MB no-model baseline) \u2014 separate from download size",
       "Cached load \u22481.9 s; \u224860 s of dictation \u2192 \u22482.2 s transcription-to-clipboard, just "
       "above the "
       "fast-model target before the paste tail \u2014 ordering only. Apple M4 Pro/48 GB, single samples",
       "Digits-style numbers. Lowercase polish and an occasional invented \u201CThank you.\u201D on silence "
       "need "
       "cleanup; one agent instruction lost its verb. Recurring names go in Vocabulary",
       "English \u00B7 auto-detect available", SpeedRating::balanced, AccuracyRating::balanced},
  };
  return lineup;
}

std::optional<SupportedModel> model(std::string_view id) {
  for (const auto& entry : all())
    if (entry.id == id) return entry;
  return std::nullopt;
}

bool isSupported(std::string_view id) { return model(id).has_value(); }

const std::vector<std::string>& evaluationOnlyIDs() {
  static const std::vector<std::string> ids{
      "openai_whisper-large-v3", "openai_whisper-large-v3-v20240930_626MB", "openai_whisper-small.en",
      "openai_whisper-base.en", "openai_whisper-tiny.en"};
  return ids;
}

std::set<std::string> evaluationIDs() {
  std::set<std::string> ids(evaluationOnlyIDs().begin(), evaluationOnlyIDs().end());
  for (const auto& entry : all()) ids.insert(entry.id);
  return ids;
}

}  // namespace SupportedModels
}  // namespace quedra
