/*
 * Drains a converter by calling it with the same piece buffer until its status is no longer
 * haveData, copying each piece's samples out before the next call refills it.
 */
#include "Quedra/capture/ConvertToEnd.hpp"

#include <vector>

namespace quedra {

using platform::PcmBuffer;
using platform::PcmConverter;

std::optional<PcmBuffer> convertToEnd(PcmConverter& converter, const PcmBuffer* input,
                                      std::size_t pieceFrames) {
  // With no input the first request already gets endOfStream; otherwise the input goes out once
  // and every later request gets it.
  bool handedOver = input == nullptr;
  const PcmConverter::InputFunction once = [&](const PcmBuffer*& next) {
    if (handedOver) return PcmConverter::InputStatus::endOfStream;
    handedOver = true;
    next = input;
    return PcmConverter::InputStatus::haveData;
  };
  PcmBuffer piece(converter.outputFormat(), pieceFrames);
  std::vector<float> collected;
  PcmConverter::OutputStatus status;
  do {
    status = converter.convert(piece, once);
    const auto samples = piece.floatSamples();
    collected.insert(collected.end(), samples.begin(), samples.end());
  } while (status == PcmConverter::OutputStatus::haveData);
  if (collected.empty()) return std::nullopt;
  return PcmBuffer::monoFloat(collected, converter.outputFormat().sampleRate);
}

}  // namespace quedra
