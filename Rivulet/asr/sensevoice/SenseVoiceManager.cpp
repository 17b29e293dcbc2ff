/*
 * Runs recognition as one chain: samples go through the preprocessor to features, the features are
 * cut and padded to a bucket, the encoder turns them into per-frame logits, and the best ids are
 * collapsed, looked up in the vocabulary and cleaned of tags. The file overload only resamples and
 * joins the same chain. A manager's models and ids are set at construction, and transcribe changes
 * none of them.
 */
#include "Rivulet/asr/sensevoice/SenseVoiceManager.hpp"

#include <algorithm>

#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/asr/FeatureFrames.hpp"
#include "Rivulet/asr/LogitsArgmax.hpp"
#include "Rivulet/asr/ModelOutput.hpp"
#include "Rivulet/audio/AudioConverter.hpp"
#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/core/TextTrim.hpp"
#include "Rivulet/ml/MLExtensions.hpp"
#include "Rivulet/models/FunAsrFeatureNames.hpp"

namespace rivulet {
namespace {

namespace senseVoiceFeatures = FunAsrFeatureNames::senseVoice;

const AppLogger& senseVoiceManagerLogger() { return AppLogger::shared("SenseVoiceManager"); }

}  // namespace

SenseVoiceManager::SenseVoiceManager(SenseVoiceModels models, std::int32_t language, std::int32_t textNorm)
    : models_(std::move(models)), language_(language), textNorm_(textNorm) {
  // transcribe dereferences both pointers without a check, so an incomplete set has to be refused
  // here.
  if (!models_.preprocessor || !models_.encoder)
    throw ASRError::processingFailed("SenseVoice model set is incomplete");
}

SenseVoiceManager SenseVoiceManager::load(SenseVoiceEncoderPrecision precision,
                                          const ProgressHandler& progressHandler, std::stop_token stop) {
  return SenseVoiceManager(SenseVoiceModels::downloadAndLoad(precision, progressHandler, std::move(stop)),
                           SenseVoiceConfig::defaultLanguage, SenseVoiceConfig::defaultTextNorm);
}

std::string SenseVoiceManager::transcribe(const std::filesystem::path& audioFile) const {
  return transcribe(AudioConverter().resampleAudioFile(audioFile));
}

std::string SenseVoiceManager::transcribe(const std::vector<float>& audio) const {
  const platform::DictionaryFeatureProvider waveform(
      {{senseVoiceFeatures::waveform, FeatureFrames::waveform(audio)}});
  const platform::MultiArray features = requiredOutput(
      models_.preprocessor->prediction(waveform), "SenseVoice preprocessor", senseVoiceFeatures::features);
  std::int64_t frames = FeatureFrames::frameCount(features, "SenseVoice");
  // maxFrames equals the largest bucket. Cutting here keeps pickBucket from returning a length
  // shorter than the frames to be padded; the two constants have to change together.
  if (frames > SenseVoiceConfig::maxFrames) {
    senseVoiceManagerLogger().warning("Audio exceeds max length; truncating " + std::to_string(frames) +
                                      " \u2192 " + std::to_string(SenseVoiceConfig::maxFrames) + " frames");
    frames = SenseVoiceConfig::maxFrames;
  }
  // The speech array has the bucket's length, while the length input carries the real frame count:
  // 300 frames travel in a 512-frame array with length 300.
  const platform::DictionaryFeatureProvider encoderInput(
      {{senseVoiceFeatures::speech,
        FeatureFrames::padded(features, frames, SenseVoiceConfig::pickBucket(frames))},
       {senseVoiceFeatures::speechLengths, int32Array(static_cast<std::int32_t>(frames))},
       {senseVoiceFeatures::language, int32Array(language_)},
       {senseVoiceFeatures::textNorm, int32Array(textNorm_)}});
  const platform::MultiArray logits = requiredOutput(models_.encoder->prediction(encoderInput),
                                                     "SenseVoice encoder", senseVoiceFeatures::ctcLogits);

  if (logits.rank() < 2)
    throw ASRError::processingFailed("SenseVoice encoder `ctc_logits` has no frame dimension");
  // The encoder's extra query frames are decoded too, and the bucket's padding is left out: 300
  // frames padded to 512 give 304 to decode. The clamp keeps the count within the logits' second
  // dimension, which is why the rank is checked first.
  const std::int64_t decoded =
      std::clamp<std::int64_t>(frames + SenseVoiceConfig::numQueryTokens, 0, logits.shape()[1]);
  std::string text;
  for (const std::int64_t id : collapse(LogitsArgmax::argmaxPerFrame(logits, decoded))) {
    // An id without a vocabulary entry adds nothing to the text and is not an error.
    if (const auto piece = models_.vocabulary.find(id); piece != models_.vocabulary.end())
      text += piece->second;
  }
  // Boundary marks are replaced before the tags go. stripTags trims once more, since removing a
  // leading tag can expose a space: "<|en|> hi" becomes "hi".
  return stripTags(detail::trimSpacesAndTabs(detail::replaceWordBoundary(text, " ")));
}

std::vector<std::int64_t> SenseVoiceManager::collapse(const std::vector<std::int64_t>& ids) {
  std::vector<std::int64_t> kept;
  // No argmax index is -1, so the first id is dropped only when it is the blank.
  std::int64_t previous = -1;
  for (const std::int64_t id : ids) {
    if (id != SenseVoiceConfig::blankId && id != previous) kept.push_back(id);
    // Updated for blanks and repeats as well; this is what lets a blank separate equal ids. With
    // blank 0, the ids 7 7 0 7 5 give 7 7 5.
    previous = id;
  }
  return kept;
}

std::string SenseVoiceManager::stripTags(const std::string& text) {
  std::string stripped;
  std::size_t position = 0;
  while (position < text.size()) {
    const std::size_t open = text.find("<|", position);
    if (open == std::string::npos) break;
    // A tag holds no "|": the first "|" after the opening decides whether it closes here.
    const std::size_t bar = text.find('|', open + 2);
    if (bar != std::string::npos && bar + 1 < text.size() && text[bar + 1] == '>') {
      stripped.append(text, position, open - position);
      position = bar + 2;
    } else {
      // Not a tag: only the "<" is copied and the search resumes right after it, so a tag that
      // opens further on is still found. "<|a<|b|>" gives "<|a".
      stripped.append(text, position, open + 1 - position);
      position = open + 1;
    }
  }
  // Copies what follows the last tag, or the whole text when there was none. A tag at the very end
  // leaves `position` equal to the size, which append accepts and adds nothing for.
  stripped.append(text, std::min(position, text.size()));
  return detail::trimSpacesAndTabs(stripped);
}

}  // namespace rivulet
