/*
 * Chooses the frame count the encoder input is padded to, and ties each encoder precision to its
 * text name, model name and compute units. Parsing a name goes through rawValue, so the spellings
 * stand in one place.
 */
#include "Rivulet/asr/sensevoice/SenseVoiceConfig.hpp"

#include "Rivulet/models/ModelNamesRecognition.hpp"

namespace rivulet {

// Relies on `buckets` being in ascending order, so the first fit is the smallest: 128 frames give
// 128, 300 give 512. Above 1800 the result is smaller than `frames`, so the caller cuts its input
// first.
int SenseVoiceConfig::pickBucket(long long frames) {
  for (const int bucket : buckets)
    if (bucket >= frames) return bucket;
  return buckets.back();
}

std::string_view rawValue(SenseVoiceEncoderPrecision precision) {
  switch (precision) {
    case SenseVoiceEncoderPrecision::int8:
      return "int8";
    case SenseVoiceEncoderPrecision::fp32:
      return "fp32";
    case SenseVoiceEncoderPrecision::fp16:
      break;
  }
  return "fp16";
}

std::optional<SenseVoiceEncoderPrecision> senseVoiceEncoderPrecision(std::string_view raw) {
  // A precision missing from this list is never recognized, even if rawValue names it.
  for (const auto precision :
       {SenseVoiceEncoderPrecision::fp16, SenseVoiceEncoderPrecision::int8, SenseVoiceEncoderPrecision::fp32})
    if (rawValue(precision) == raw) return precision;
  return std::nullopt;
}

std::string_view encoderBaseName(SenseVoiceEncoderPrecision precision) {
  namespace names = ModelNames::SenseVoice;
  switch (precision) {
    case SenseVoiceEncoderPrecision::int8:
      return names::encoderInt8;
    case SenseVoiceEncoderPrecision::fp32:
      return names::encoderFp32;
    case SenseVoiceEncoderPrecision::fp16:
      break;
  }
  return names::encoder;
}

platform::ComputeUnits encoderComputeUnits(SenseVoiceEncoderPrecision precision) {
  return precision == SenseVoiceEncoderPrecision::fp32 ? platform::ComputeUnits::all
                                                       : platform::ComputeUnits::cpuAndNeuralEngine;
}

}  // namespace rivulet
