#include "Rivulet/vocabulary/CtcDecoding.hpp"

#include <limits>
#include <optional>

#include "Rivulet/core/TextTrim.hpp"
#include "platform/ml/MultiArray.hpp"

namespace rivulet {
namespace {

struct ArrayLayout {
  const float* data = nullptr;
  std::int64_t frames = 0;
  std::int64_t size = 0;
};

std::optional<ArrayLayout> layoutOf(const platform::MultiArray& array) {
  if (array.rank() < 3 || array.dataType() != platform::MultiArrayDataType::float32) return std::nullopt;
  const std::int64_t frames = array.shape()[1];
  const std::int64_t size = array.shape()[2];
  if (frames < 0 || size < 0) return std::nullopt;
  if (frames * size > 0 && (array.dataPointer() == nullptr || array.storageExtent() < frames * size))
    return std::nullopt;
  return ArrayLayout{static_cast<const float*>(array.dataPointer()), frames, size};
}

std::vector<std::int64_t> collapsed(const std::vector<std::int64_t>& winners, std::int64_t blankId) {
  std::vector<std::int64_t> ids;
  std::optional<std::int64_t> previous;
  for (const std::int64_t winner : winners) {
    if (winner != blankId && winner != previous) ids.push_back(winner);
    previous = winner;
  }
  return ids;
}

}  // namespace

std::string ctcGreedyDecode(const CtcLogProbs& logProbs, const Vocabulary& vocabulary, std::int64_t blankId) {
  std::vector<std::int64_t> winners;
  for (const auto& frame : logProbs) {
    if (frame.empty()) continue;
    std::size_t best = 0;
    for (std::size_t id = 1; id < frame.size(); ++id)
      if (frame[id] > frame[best]) best = id;
    winners.push_back(static_cast<std::int64_t>(best));
  }
  return decodeCtcTokenIds(collapsed(winners, blankId), vocabulary);
}

std::string ctcGreedyDecode(const platform::MultiArray& logProbs, const Vocabulary& vocabulary,
                            std::int64_t blankId) {
  const auto layout = layoutOf(logProbs);
  if (!layout) return {};
  std::vector<std::int64_t> winners;
  for (std::int64_t t = 0; t < layout->frames; ++t) {
    const float* frame = layout->data + t * layout->size;
    float bestValue = -std::numeric_limits<float>::infinity();
    std::int64_t best = 0;
    for (std::int64_t id = 0; id < layout->size; ++id) {
      if (frame[id] > bestValue) {
        bestValue = frame[id];
        best = id;
      }
    }
    winners.push_back(best);
  }
  return decodeCtcTokenIds(collapsed(winners, blankId), vocabulary);
}

std::string decodeCtcTokenIds(const std::vector<std::int64_t>& ids, const Vocabulary& vocabulary) {
  std::string text;
  for (const std::int64_t id : ids) {
    const auto piece = vocabulary.find(id);
    if (piece != vocabulary.end()) text += piece->second;
  }
  return detail::trimSpacesAndTabs(detail::replaceWordBoundary(text, " "));
}

CtcLogProbs ctcFramesFromArray(const platform::MultiArray& logProbs) {
  const auto layout = layoutOf(logProbs);
  if (!layout) return {};
  CtcLogProbs frames;
  frames.reserve(static_cast<std::size_t>(layout->frames));
  for (std::int64_t t = 0; t < layout->frames; ++t) {
    const float* frame = layout->data + t * layout->size;
    frames.emplace_back(frame, frame + layout->size);
  }
  return frames;
}

}  // namespace rivulet
