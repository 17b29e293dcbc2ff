/*
 * Holds the fixed model lineup and the lookups over it. Everything derives from two tables that
 * are built on first use and never change: `all` for the offered models and `evaluationOnlyIDs`
 * for the rest. The ratings' words are defined once, in `rawValue`, and parsing searches those
 * same words.
 */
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
  // Reached only by a value outside the enumerators; it yields an empty view, which matches no
  // rating's word.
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

// Compares against `rawValue` of each listed rating, so "Fast" is found while "fast" and "" are
// not. A new enumerator has to be added to this list as well as to the switch, or its word would
// not parse back.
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

// The entries are filled by position, and the first seven fields are all strings, so two swapped
// texts would still compile. The first id must stay equal to `LocalSpeech::kParakeetID`: any other
// spelling would be loaded as a Whisper variant.
const std::vector<SupportedModel>& all() {
  // Measured on this build: sizes with du, load time and speed with --eval-transcribe, memory
  // with --memory-bench (the Models page's reading), on an AMD EPYC with AVX2 shared by
  // other work.
  static const std::vector<SupportedModel> lineup{
      {"parakeet-tdt-0.6b-v3", "Parakeet v3 \u00B7 fast \u00B7 recommended",
       "\u22482.5 GB one-time download, converted into \u2248650 MB on disk; first setup takes the download "
       "plus \u224823 s converting and \u22483 s first load",
       "Adds \u2248775 MB while loaded (133 MB no-model baseline) \u2014 separate from download size",
       "Cached load \u22483 s; \u224860 s of dictation \u2192 \u22481.5 s transcription. AMD EPYC with AVX2, "
       "single samples",
       "Silence stays empty (\u201CNo speech detected\u201D). 2.2 % word errors on Debian\u2019s read-speech "
       "samples. Numbers arrive as digits (\u201Cten of clubs\u201D \u2192 \u201C10 of clubs\u201D) \u2014 "
       "recurring names go in Vocabulary",
       "Language: automatic \u00B7 25 languages", SpeedRating::fast, AccuracyRating::high},
      {"openai_whisper-large-v3-v20240930_turbo", "Large v3 Turbo \u00B7 balanced \u00B7 slower alternative",
       "\u22481.62 GB one-time download, converted into \u22483.24 GB on disk; first setup takes the "
       "download plus \u224827 s converting and \u224810 s first load",
       "Adds \u22483.08 GB while loaded (133 MB no-model baseline) \u2014 separate from download size",
       "Cached load \u22488 s; \u224860 s of dictation \u2192 \u224831 s transcription, about 20 times "
       "Parakeet\u2019s \u2014 ordering only. AMD EPYC with AVX2, single samples",
       "Digits-style numbers. Often lowercase without a final stop, and an invented "
       "\u201CThank you.\u201D on silence need cleanup. 3.3 % word errors on Debian\u2019s read-speech "
       "samples. Recurring names go in Vocabulary",
       "English \u00B7 auto-detect available", SpeedRating::balanced, AccuracyRating::balanced},
  };
  // The function-local static is initialised once even with concurrent first calls, and the
  // returned reference stays valid while the program runs normally.
  return lineup;
}

// Returns a copy of the entry. The whole id must match: "parakeet" alone finds nothing.
std::optional<SupportedModel> model(std::string_view id) {
  for (const auto& entry : all())
    if (entry.id == id) return entry;
  return std::nullopt;
}

bool isSupported(std::string_view id) { return model(id).has_value(); }

// `isSupported` is false for these, since it looks only at the lineup.
const std::vector<std::string>& evaluationOnlyIDs() {
  static const std::vector<std::string> ids{
      "openai_whisper-large-v3", "openai_whisper-large-v3-v20240930_626MB", "openai_whisper-small.en",
      "openai_whisper-base.en", "openai_whisper-tiny.en"};
  return ids;
}

std::set<std::string> evaluationIDs() {
  // The two calls give a matching pair of iterators only because the function returns a reference
  // to one static vector; returning by value would break this.
  std::set<std::string> ids(evaluationOnlyIDs().begin(), evaluationOnlyIDs().end());
  // Five evaluation ids and two lineup ids make seven. The set sorts them, so the lineup's order,
  // and with it the default model's first place, is lost here.
  for (const auto& entry : all()) ids.insert(entry.id);
  return ids;
}

}  // namespace SupportedModels
}  // namespace quedra
