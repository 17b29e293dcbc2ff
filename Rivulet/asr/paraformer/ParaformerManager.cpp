/*
 * Runs the models as a chain over one recording: samples become features, features an encoder
 * output, and that output the weights; rows and weights then give the token embeddings that the
 * decoder scores in a single pass. The text and timed paths share run and pieces; the first joins
 * the pieces, the second also hands on the weights and the samples. A result without logits means
 * that no token fired, and callers test for it before they ask for pieces. The file overloads
 * resample and then call the sample overloads.
 */
#include "Rivulet/asr/paraformer/ParaformerManager.hpp"

#include <algorithm>

#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/asr/FeatureFrames.hpp"
#include "Rivulet/asr/LogitsArgmax.hpp"
#include "Rivulet/asr/ModelOutput.hpp"
#include "Rivulet/asr/paraformer/ParaformerCif.hpp"
#include "Rivulet/asr/paraformer/ParaformerTimestamps.hpp"
#include "Rivulet/asr/paraformer/detail/ParaformerArrays.hpp"
#include "Rivulet/audio/AudioConverter.hpp"
#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/core/TextTrim.hpp"
#include "Rivulet/ml/MLExtensions.hpp"
#include "Rivulet/models/FunAsrFeatureNames.hpp"

namespace rivulet {
namespace {

namespace paraformerFeatures = FunAsrFeatureNames::paraformer;

const AppLogger& paraformerManagerLogger() { return AppLogger::shared("ParaformerManager"); }

}  // namespace

// What one pass gives before the pieces are read: the token slots' logits and the weights.
struct ParaformerManager::Decoded {
  std::optional<platform::MultiArray> logits;  // absent when no token fired
  // At most decoderMaxTokens; logits slots from this index on belong to no token.
  std::int64_t tokenCount = 0;
  // One weight per frame kept after the length cut, without the tail step.
  std::vector<float> alphas;
};

ParaformerManager::ParaformerManager(ParaformerModels models) : models_(std::move(models)) {
  // Tests the member because the parameter has been moved from by now. run dereferences all four
  // models without testing them again.
  if (!models_.preprocessor || !models_.encoder || !models_.cifAlphas || !models_.decoder)
    throw ASRError::processingFailed("Paraformer model set is incomplete");
}

ParaformerManager ParaformerManager::load(ParaformerPrecision precision,
                                          const ProgressHandler& progressHandler, std::stop_token stop) {
  return ParaformerManager(ParaformerModels::downloadAndLoad(precision, progressHandler, std::move(stop)));
}

ParaformerManager::Decoded ParaformerManager::run(const std::vector<float>& audio) const {
  using namespace detail;
  const platform::DictionaryFeatureProvider waveform(
      {{paraformerFeatures::waveform, FeatureFrames::waveform(audio)}});
  const platform::MultiArray features = requiredOutput(
      models_.preprocessor->prediction(waveform), "Paraformer preprocessor", paraformerFeatures::features);
  std::int64_t frames = FeatureFrames::frameCount(features, "Paraformer");
  if (frames > ParaformerConfig::decoderEncFrames) {
    paraformerManagerLogger().warning("audio too long (" + std::to_string(frames) +
                                      " frames); truncating to " +
                                      std::to_string(ParaformerConfig::decoderEncFrames));
    // The later steps take their length from this count, so lowering it cuts the encoder input,
    // the weights and the rows alike. The timed path still receives the whole audio.
    frames = ParaformerConfig::decoderEncFrames;
  }
  // The input is padded to the bucket while the true length travels beside it: 300 frames go in as
  // 512 with a length of 300.
  const int bucket = ParaformerConfig::pickEncoderBucket(frames);
  const platform::DictionaryFeatureProvider encoderInput(
      {{paraformerFeatures::speech, FeatureFrames::padded(features, frames, bucket)},
       {paraformerFeatures::speechLengths, int32Array(static_cast<std::int32_t>(frames))}});
  const platform::MultiArray encoded = requiredOutput(
      models_.encoder->prediction(encoderInput), "Paraformer encoder", paraformerFeatures::encoderOutput);

  Decoded decoded;
  const platform::MultiArray alphas =
      requiredOutput(models_.cifAlphas->prediction(
                         platform::DictionaryFeatureProvider({{paraformerFeatures::encoderOutput, encoded}})),
                     "Paraformer CifAlphas", paraformerFeatures::alphas);
  // Weights that belong to padding frames are left out here, so they cannot fire tokens.
  decoded.alphas = leadingValues(alphas, frames, "Paraformer CifAlphas `alphas`");
  const auto rows = encoderRows(encoded, frames, ParaformerConfig::encoderDim);
  auto cif = ParaformerCif::integrateAndFireWithFireFrames(rows, decoded.alphas);
  // Tokens past the limit are dropped together with their embeddings, which keeps the count given
  // to the decoder equal to the slots filled: 140 firings become 128.
  decoded.tokenCount = std::min<std::int64_t>(static_cast<std::int64_t>(cif.embeds.size()),
                                              ParaformerConfig::decoderMaxTokens);
  // The decoder is skipped and logits stays empty, which is the sign the callers look for.
  if (decoded.tokenCount == 0) return decoded;
  cif.embeds.resize(static_cast<std::size_t>(decoded.tokenCount));

  // Rows and embeddings are laid out in fixed slot counts whatever bucket the encoder used; the
  // two length inputs tell the decoder how many slots are filled.
  const platform::DictionaryFeatureProvider decoderInput(
      {{paraformerFeatures::encoder,
        slots(rows, ParaformerConfig::decoderEncFrames, ParaformerConfig::encoderDim)},
       {paraformerFeatures::encoderLength, int32Array(static_cast<std::int32_t>(frames))},
       {paraformerFeatures::acoustic,
        slots(cif.embeds, ParaformerConfig::decoderMaxTokens, ParaformerConfig::encoderDim)},
       {paraformerFeatures::tokenCount, int32Array(static_cast<std::int32_t>(decoded.tokenCount))}});
  decoded.logits = requiredOutput(models_.decoder->prediction(decoderInput), "Paraformer decoder",
                                  paraformerFeatures::logits);
  return decoded;
}

// Needs logits to be present. Skipped ids leave no gap in the result, so it can be shorter than
// tokenCount, and the timed path then spreads its peaks over fewer pieces.
std::vector<std::string> ParaformerManager::pieces(const Decoded& decoded) const {
  // The decoder's last id is the publisher's unknown token, which it prints as it is; sets
  // converted before vocab.json held it lack its piece.
  const std::int64_t unknownId = decoded.logits->shape().back() - 1;
  std::vector<std::string> out;
  for (const std::int64_t id : LogitsArgmax::argmaxPerFrame(*decoded.logits, decoded.tokenCount)) {
    if (id <= ParaformerConfig::eosId) continue;
    // The vocabulary is asked first, so a set that holds the last id prints its own piece for it.
    // An id that is neither known nor the last one is passed over.
    if (const auto piece = models_.vocabulary.find(id); piece != models_.vocabulary.end()) {
      if (!piece->second.empty()) out.push_back(piece->second);
    } else if (id == unknownId) {
      out.emplace_back(ParaformerConfig::unknownPiece);
    }
  }
  return out;
}

std::string ParaformerManager::transcribe(const std::vector<float>& audio) const {
  const Decoded decoded = run(audio);
  if (!decoded.logits) return "";
  std::string text;
  for (const std::string& piece : pieces(decoded)) text += piece;
  return detail::trimSpacesAndTabs(detail::replaceWordBoundary(text, " "));
}

std::vector<TimestampedSegment> ParaformerManager::transcribeWithTimestamps(
    const std::vector<float>& audio) const {
  const Decoded decoded = run(audio);
  if (!decoded.logits) return {};
  // The weights go along instead of the firing frames, because the timing step finds its own peaks
  // on a finer grid.
  return ParaformerTimestamps::segments(pieces(decoded), decoded.alphas, audio);
}

std::string ParaformerManager::transcribe(const std::filesystem::path& audioFile) const {
  return transcribe(AudioConverter().resampleAudioFile(audioFile));
}

std::vector<TimestampedSegment> ParaformerManager::transcribeWithTimestamps(
    const std::filesystem::path& audioFile) const {
  return transcribeWithTimestamps(AudioConverter().resampleAudioFile(audioFile));
}

}  // namespace rivulet
