/*
 * Helpers around model calls: touching an array's two ends, refilling it in place, building
 * constant integer inputs and forwarding a prediction.
 */
#include "Rivulet/ml/MLExtensions.hpp"

#include <utility>

namespace rivulet {

void prefetchToNeuralEngine(const platform::MultiArray& array) {
  const std::int64_t count = array.count();
  // Without this exit the last index below would be -1.
  if (count == 0) return;
  // Volatile keeps the compiler from dropping reads whose values go unused.
  volatile double sink = array.value(0);
  sink = array.value(count - 1);
  (void)sink;
}

void reset(platform::MultiArray& array, double value) {
  const auto type = array.dataType();
  if (type == platform::MultiArrayDataType::float32 || type == platform::MultiArrayDataType::int32) {
    array.fill(value);  // logical elements only: padded rows keep their padding
  }
}

platform::MultiArray int32Array(std::int32_t value, std::vector<std::int64_t> shape) {
  platform::MultiArray array(std::move(shape), platform::MultiArrayDataType::int32);
  array.fill(value);
  return array;
}

platform::DictionaryFeatureProvider compatPrediction(platform::Model& model,
                                                     const platform::FeatureProvider& input) {
  return model.prediction(input);
}

}  // namespace rivulet
