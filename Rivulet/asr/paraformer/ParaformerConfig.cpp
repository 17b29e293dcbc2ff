/*
 * Maps frame counts to encoder buckets, and precisions to and from their strings and model names.
 */
#include "Rivulet/asr/paraformer/ParaformerConfig.hpp"

#include "Rivulet/models/ModelNamesRecognition.hpp"

namespace rivulet {

int ParaformerConfig::pickEncoderBucket(long long frames) {
  // The first hit is the smallest fit only because the buckets ascend: 300 passes over 128 and 256
  // and takes 512.
  for (const int bucket : encoderBuckets)
    if (bucket >= frames) return bucket;
  return encoderBuckets.back();
}

std::string_view rawValue(ParaformerPrecision precision) {
  return precision == ParaformerPrecision::int8 ? "int8" : "fp16";
}

std::optional<ParaformerPrecision> paraformerPrecision(std::string_view raw) {
  // Comparing through rawValue keeps parsing and printing in step; a new precision is parsed only
  // once it is in this list.
  for (const auto precision : {ParaformerPrecision::fp16, ParaformerPrecision::int8})
    if (rawValue(precision) == raw) return precision;
  return std::nullopt;
}

std::string_view encoderBaseName(ParaformerPrecision precision) {
  namespace names = ModelNames::ParaformerZh;
  return precision == ParaformerPrecision::int8 ? names::encoderInt8 : names::encoder;
}

std::string_view decoderBaseName(ParaformerPrecision precision) {
  namespace names = ModelNames::ParaformerZh;
  return precision == ParaformerPrecision::int8 ? names::decoderInt8 : names::decoder;
}

}  // namespace rivulet
