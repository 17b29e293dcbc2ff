#include "tests/Rivulet/asr/streaming/StreamingFakeModels.hpp"

#include <stdexcept>

#include "platform/audio/PcmBuffer.hpp"

namespace rivulet::streaming_test {

std::shared_ptr<testing_support::FakeModel> scripted(Answer answer) {
  return std::make_shared<testing_support::FakeModel>(
      platform::ModelDescription{},
      [answer = std::move(answer)](const platform::FeatureProvider& input, testing_support::FakeModelState*) {
        return answer(input);
      });
}

platform::MultiArray floats(std::vector<std::int64_t> shape, float value) {
  platform::MultiArray array(std::move(shape), platform::MultiArrayDataType::float32);
  array.fill(value);
  return array;
}

platform::MultiArray int32s(std::vector<std::int64_t> shape, std::int32_t value) {
  platform::MultiArray array(std::move(shape), platform::MultiArrayDataType::int32);
  array.fill(value);
  return array;
}

platform::MultiArray oneHot(std::int64_t size, std::int64_t index) {
  platform::MultiArray array = floats({1, 1, 1, size}, 0);
  array.setValue(index, 1);
  return array;
}

double scalar(const platform::FeatureProvider& input, const std::string& name) {
  const auto value = input.featureValue(name);
  if (!value) throw std::runtime_error("no input " + name);
  return value->value(0);
}

StreamingModelLoader FakeModelFiles::loader() {
  return [this](const std::filesystem::path& folder, const platform::ModelConfiguration&) {
    ++loads;
    const std::string file = folder.filename().string();
    const auto found = models_.find(file);
    if (found == models_.end()) throw std::runtime_error("no model " + file);
    return found->second;
  };
}

platform::PcmBuffer pcm(std::span<const float> samples) { return platform::PcmBuffer::monoFloat(samples, 16000); }

}  // namespace rivulet::streaming_test
