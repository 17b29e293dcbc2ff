/*
 * Checks the beam settings and derives the candidate limit at construction, then answers both
 * sampling operations with an exception. An object can therefore be built and inspected but yields
 * no token.
 */
#include "Susurra/sampling/BeamSearchTokenSampler.hpp"

#include <charconv>
#include <string>

#include "Susurra/core/WhisperError.hpp"

namespace susurra {
namespace {

// The shortest decimal form of a float, with ".0" on whole numbers.
std::string shortest(float value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  std::string written(text, end);
  // Whole numbers come out as "2" and become "2.0". The letters in the search set keep exponents,
  // "inf" and "nan" from getting a suffix.
  if (written.find_first_of(".eni") == std::string::npos) written += ".0";
  return written;
}

}  // namespace

BeamSearchTokenSampler::BeamSearchTokenSampler(std::int64_t beamSizeValue, std::int64_t eotTokenValue,
                                               float patienceValue)
    : beamSize(beamSizeValue), eotToken(eotTokenValue), patience(patienceValue), maxCandidates(0) {
  // The negated comparison below also refuses a NaN product, which a plain "less than 1" test
  // would let through. 5 × 0.1 is 0.5 and refused; 5 × 1.5 is 7.5 and stored as 7.
  const float candidates = static_cast<float>(beamSize) * patience;
  // Refused as an error, never a stop of the process: the caller decides what to do.
  if (!(candidates >= 1.0f)) {
    throw WhisperError::decodingFailed("Invalid beam size " + std::to_string(beamSize) + " or patience " +
                                       shortest(patience));
  }
  // Casting a float outside the range of int64 is undefined behaviour, so huge products are capped
  // at the largest value.
  maxCandidates =
      candidates >= 9.0e18f ? std::int64_t{0x7fffffffffffffff} : static_cast<std::int64_t>(candidates);
}

SamplingResult BeamSearchTokenSampler::update(const std::vector<std::int64_t>&, const platform::MultiArray&,
                                              const std::vector<float>&) {
  throw WhisperError::decodingFailed("Not implemented: update(tokens:logits:logProbs:)");
}

SamplingResult BeamSearchTokenSampler::finalize(const std::vector<std::int64_t>&, const std::vector<float>&) {
  throw WhisperError::decodingFailed("Not implemented: finalize(tokens:logProbs:)");
}

}  // namespace susurra
