/*
 * Chains the model stages by unpacking each output into a flat float vector, checking its size and
 * repacking it in the shape the next stage takes. Most channel counts are not fixed here but
 * derived from the output sizes. Token-long features (N) are stretched to frame-long ones by the
 * alignment matrix, and from there on the lengths follow the predicted durations. The style vector
 * is split in two: one half steers durations and pitch, the other the decoder.
 */
#include "Rivulet/tts/styletts2/StyleTTS2Synthesizer.hpp"

#include "Rivulet/tts/common/StyleTTS2Error.hpp"
#include "Rivulet/tts/styletts2/StyleTTS2Constants.hpp"
#include "Rivulet/tts/styletts2/StyleTTS2FeatureNames.hpp"
#include "Rivulet/tts/styletts2/StyleTTS2GlueOps.hpp"
#include "Rivulet/tts/styletts2/StyleTTS2ModelStore.hpp"
#include "Rivulet/tts/styletts2/StyleTTS2MultiArray.hpp"
#include "Rivulet/tts/styletts2/StyleTTS2NoiseSource.hpp"
#include "Rivulet/tts/styletts2/detail/StyleTTS2Stages.hpp"

namespace rivulet {

namespace {

using styletts2_detail::orderedArrays;
using styletts2_detail::predict;
using styletts2_detail::singleOutput;
using StyleTTS2MultiArray::makeFloat32;
using StyleTTS2MultiArray::makeInt32;
namespace names = StyleTTS2FeatureNames;

// Unlike the other channel counts this one is fixed, so the decoder's output is checked against it
// instead of being divided by it.
constexpr int kDecoderChannels = 512;

// Channels of a stage output that must hold a whole number of `length`-long rows.
int channelsOf(const std::vector<float>& values, long length, const std::string& stage) {
  // The length is tested first because it is the divisor of the remainder. Twelve values with
  // length 4 give 3 channels; thirteen throw.
  if (length <= 0 || values.empty() || values.size() % static_cast<std::size_t>(length) != 0)
    throw StyleTTS2Error::invalidTensorShape(stage, "a multiple of " + std::to_string(length) + " values",
                                             std::to_string(values.size()) + " values");
  return static_cast<int>(values.size() / static_cast<std::size_t>(length));
}

// Reports a wrong size under the name of the stage that produced it; otherwise makeFloat32 would
// report it later as just "input".
void requireCount(const std::vector<float>& values, std::size_t expected, const std::string& stage) {
  if (values.size() != expected)
    throw StyleTTS2Error::invalidTensorShape(stage, std::to_string(expected) + " values",
                                             std::to_string(values.size()) + " values");
}

// Shapes are lists of signed 64-bit values, and an unsigned size inside the braces would be a
// narrowing error.
std::int64_t size(const std::vector<float>& values) { return static_cast<std::int64_t>(values.size()); }

}  // namespace

StyleTTS2Synthesizer::StyleTTS2Synthesizer(std::shared_ptr<StyleTTS2ModelStore> store)
    : store_(std::move(store)) {}

// Each model is requested from the store when its stage is reached, not all up front, so an
// `unload` during a call makes a later stage throw notInitialized. A model already obtained stays
// alive through its shared pointer. All intermediate data is local.
std::vector<float> StyleTTS2Synthesizer::synthesize(const std::vector<std::int32_t>& tokenIds,
                                                    const std::vector<float>& referenceMel,
                                                    int referenceMelFrames, float alpha, float beta,
                                                    std::uint64_t noiseSeed) const {
  const int n = static_cast<int>(tokenIds.size());
  if (n == 0) throw StyleTTS2Error::invalidTensorShape("tokens", "[1, N] with N >= 1", "[1, 0]");
  // The padded length must match the model that bertModel picks for the same count: 57 ids stay at
  // 57, 58 go to 64 and 100 go to 128. Resolving it here makes an oversized input throw before any
  // model runs.
  const int t = n <= StyleTTS2Constants::defaultBertTokens ? StyleTTS2Constants::defaultBertTokens
                                                           : StyleTTS2ModelStore::resolveBucket(n);
  constexpr int kMels = StyleTTS2Constants::melNMels;
  // A negative frame count is treated as zero, since converting it to an unsigned size would give
  // a huge expected count. With 80 mel channels, 100 frames require 8000 values.
  requireCount(referenceMel, static_cast<std::size_t>(kMels) * std::max(referenceMelFrames, 0),
               "reference_mel");

  // Text encoder: [C_t, N].
  const auto textEncoder = store_->textEncoder();
  // The text encoder takes the ids without padding. The text mask is 0 at every real position, the
  // opposite of BERT's attention mask, where real ids are marked 1.
  const auto tEn = singleOutput(*textEncoder,
                                predict(*textEncoder,
                                        {{names::tokens, makeInt32(tokenIds, {1, n})},
                                         {names::inputLengths, makeInt32({n}, {1})},
                                         {names::textMask, makeFloat32(std::vector<float>(n, 0.0f), {1, n})}},
                                        "text_encoder"),
                                "text_encoder");
  const int cT = channelsOf(tEn, n, "text_encoder");

  // BERT over the padded token axis: bertDur [T, C_b] and d_en [1, C_e, T] cut to N.
  const auto bert = store_->bertModel(n);
  std::vector<std::int32_t> paddedIds(tokenIds);
  // Padding uses id 0, which the text cleaner assigns to its pad symbol.
  paddedIds.resize(t, 0);
  std::vector<std::int32_t> attention(t, 0);
  std::fill(attention.begin(), attention.begin() + n, 1);
  const auto bertOutputs = orderedArrays(*bert,
                                         predict(*bert,
                                                 {{names::inputIds, makeInt32(paddedIds, {1, t})},
                                                  {names::attentionMask, makeInt32(attention, {1, t})}},
                                                 "bert"),
                                         "bert", 2);
  const auto bertDur = StyleTTS2MultiArray::extractFloats(bertOutputs[0]);
  const auto& dEnShape = bertOutputs[1].shape();
  // The last axis must be the padded token axis, because the copy below steps through the values
  // in strides of `t`.
  if (dEnShape.size() != 3 || dEnShape[2] != t)
    throw StyleTTS2Error::invalidTensorShape("bert.d_en", "[1, C, " + std::to_string(t) + "]",
                                             StyleTTS2MultiArray::describeShape(dEnShape));
  const auto dEnPadded = StyleTTS2MultiArray::extractFloats(bertOutputs[1]);
  const int cE = channelsOf(dEnPadded, t, "bert.d_en");
  // The values are channel-major, so the padding sits at the end of each channel and must be cut
  // channel by channel. With n = 2 and t = 4, channel 1 is read from offset 4 and written to
  // offset 2.
  std::vector<float> dEn(static_cast<std::size_t>(cE) * n);
  for (int c = 0; c < cE; ++c)
    std::copy_n(dEnPadded.begin() + static_cast<long>(c) * t, n, dEn.begin() + static_cast<long>(c) * n);

  // Reference style.
  const auto refEncoder = store_->refEncoder();
  const auto refS = singleOutput(
      *refEncoder,
      predict(*refEncoder, {{names::mel, makeFloat32(referenceMel, {1, 1, kMels, referenceMelFrames})}},
              "ref_encoder"),
      "ref_encoder");

  // Sampled style from seeded noise. The sampler's transformer averages over every row it
  // is given, without a mask: it gets the text's N rows, not the padding after them.
  const auto sampler = store_->samplerModel(n);
  const int cB = channelsOf(bertDur, t, "bert.bert_dur");
  // Here the tokens are the rows, so the first n * cB values are exactly the real ones and a
  // single cut removes the padding.
  const std::vector<float> textRows(bertDur.begin(), bertDur.begin() + static_cast<long>(n) * cB);
  StyleTTS2NoiseSource noise(noiseSeed);
  // The initial noise must be drawn before the auxiliary noise, as both come from one generator;
  // swapping them would change the audio for a given seed. The shapes below spell out 256, so
  // `styleDim` must equal it or makeFloat32 throws.
  const auto noiseInit = noise.nextGaussianArray(StyleTTS2Constants::styleDim);
  const auto noisesAux = noise.nextGaussianArray(4 * StyleTTS2Constants::styleDim);
  const auto sPred = singleOutput(*sampler,
                                  predict(*sampler,
                                          {{names::noiseInit, makeFloat32(noiseInit, {1, 1, 256})},
                                           {names::noisesAux, makeFloat32(noisesAux, {4, 1, 1, 256})},
                                           {names::embedding, makeFloat32(textRows, {1, n, cB})},
                                           {names::features, makeFloat32(refS, {1, size(refS)})}},
                                          "fused_diffusion_sampler"),
                                  "fused_diffusion_sampler");
  // From here `s128` feeds the duration and source stages, and `ref128` feeds both decoder stages.
  const auto style = StyleTTS2GlueOps::blendStyle(sPred, refS, alpha, beta);

  // Durations and the hard alignment.
  const auto durationPredictor = store_->durationPredictor();
  const auto durationOutputs =
      orderedArrays(*durationPredictor,
                    predict(*durationPredictor,
                            {{names::dEn, makeFloat32(dEn, {1, cE, n})},
                             {names::s, makeFloat32(style.s128, {1, size(style.s128)})},
                             {names::textMask, makeFloat32(std::vector<float>(n, 0.0f), {1, n})}},
                            "duration_predictor"),
                    "duration_predictor", 2);
  const auto d = StyleTTS2MultiArray::extractFloats(durationOutputs[0]);
  const auto durations = StyleTTS2GlueOps::roundDurations(durationOutputs[1]);
  // One duration per token is required, since the alignment is later multiplied with features that
  // have n columns.
  if (static_cast<int>(durations.size()) != n)
    throw StyleTTS2Error::invalidTensorShape("duration_logits", "[1, " + std::to_string(n) + ", C]",
                                             StyleTTS2MultiArray::describeShape(durationOutputs[1].shape()));
  const auto alignment = StyleTTS2GlueOps::buildAlignmentMatrix(durations);
  const int frames = alignment.totalFrames;
  logger_.info("StyleTTS2 alignment: " + std::to_string(n) + " tokens → " + std::to_string(frames) +
               " frames");

  const int cD = channelsOf(d, n, "duration_predictor.d");
  // The predictor's features arrive as [n, cD] and are transposed to [cD, n]; the text encoder's
  // are already channel-major and go in directly. Multiplying by the [n, frames] alignment gives
  // [channels, frames] for both.
  auto en = StyleTTS2GlueOps::matmulAligned(StyleTTS2GlueOps::transposeLast2D(d, n, cD), cD, n,
                                            alignment.matrix, frames);
  auto asr = StyleTTS2GlueOps::matmulAligned(tEn, cT, n, alignment.matrix, frames);
  // Both feature sets are shifted together so that they stay on the same frames. The shift must
  // keep the frame count, because the shapes below still use `frames`.
  if (StyleTTS2Constants::applyHifiganAsrShift) {
    en = StyleTTS2GlueOps::hifiganShift(en, cD, frames);
    asr = StyleTTS2GlueOps::hifiganShift(asr, cT, frames);
  }

  // Pitch, noise and harmonic source.
  const auto f0nHarSource = store_->fusedF0nHarSource();
  const auto sourceOutputs =
      orderedArrays(*f0nHarSource,
                    predict(*f0nHarSource,
                            {{names::en, makeFloat32(en, {1, cD, frames})},
                             {names::s, makeFloat32(style.s128, {1, size(style.s128)})}},
                            "fused_f0n_har_source"),
                    "fused_f0n_har_source", 3);
  // The outputs are told apart by position alone: pitch, noise, then harmonic source. Exchanging
  // two of them would feed the decoder the wrong signal.
  const auto f0 = StyleTTS2MultiArray::extractFloats(sourceOutputs[0]);
  const auto noisePred = StyleTTS2MultiArray::extractFloats(sourceOutputs[1]);
  const auto har = StyleTTS2MultiArray::extractFloats(sourceOutputs[2]);

  // Decoder.
  const auto decoderPre = store_->decoderPre();
  const auto xPre = singleOutput(*decoderPre,
                                 predict(*decoderPre,
                                         {{names::asr, makeFloat32(asr, {1, cT, frames})},
                                          {names::f0Pred, makeFloat32(f0, {1, size(f0)})},
                                          {names::nPred, makeFloat32(noisePred, {1, size(noisePred)})},
                                          {names::ref, makeFloat32(style.ref128, {1, size(style.ref128)})}},
                                         "decoder_pre"),
                                 "decoder_pre");
  // The decoder's first stage works at two columns per frame, so 100 frames must give 512 * 200 =
  // 102400 values.
  requireCount(xPre, static_cast<std::size_t>(kDecoderChannels) * 2 * frames, "decoder_pre");
  const auto decoderUpsample = store_->decoderUpsample();
  auto wave = singleOutput(*decoderUpsample,
                           predict(*decoderUpsample,
                                   {{names::xPre, makeFloat32(xPre, {1, kDecoderChannels, 2L * frames})},
                                    {names::ref, makeFloat32(style.ref128, {1, size(style.ref128)})},
                                    {names::harSource, makeFloat32(har, {1, 1, size(har)})}},
                                   "decoder_upsample"),
                           "decoder_upsample");
  const auto trim = static_cast<std::size_t>(StyleTTS2Constants::tailTrimSamples);
  // The comparison keeps the unsigned subtraction from wrapping: a wave of 30 samples with a trim
  // of 50 becomes empty.
  wave.resize(wave.size() > trim ? wave.size() - trim : 0);
  return wave;
}

}  // namespace rivulet
