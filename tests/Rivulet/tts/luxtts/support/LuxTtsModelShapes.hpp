// The LuxTTS models' inputs and outputs at the engine's sizes, for the stand-ins tests and
// benchmarks write: 256 token slots in, 100 features a slot out of the text encoder; 1024
// frames of 100 features through the flow-matching decoder; a vocoder a bucket of frames,
// 512 samples a frame.
#pragma once

#include <cstdint>

#include "platform/ml/ModelDescription.hpp"

namespace rivulet::luxtts_testing {

inline platform::ModelDescription textEncoderDescription() {
  constexpr auto f32 = platform::MultiArrayDataType::float32;
  return {
      .inputs = {{"tokens", platform::MultiArrayDataType::int32, {1, 256}}, {"padding_mask", f32, {1, 256}}},
      .outputs = {{"token_embeds", f32, {1, 256, 100}}}};
}

inline platform::ModelDescription decoderDescription() {
  constexpr auto f32 = platform::MultiArrayDataType::float32;
  return {.inputs = {{"t", f32, {1}},
                     {"x", f32, {1, 1024, 100}},
                     {"text_condition", f32, {1, 1024, 100}},
                     {"speech_condition", f32, {1, 1024, 100}},
                     {"guidance_scale", f32, {1}},
                     {"padding_mask", f32, {1, 1024}}},
          .outputs = {{"v", f32, {1, 1024, 100}}}};
}

inline platform::ModelDescription vocoderDescription(std::int64_t bucket) {
  constexpr auto f32 = platform::MultiArrayDataType::float32;
  return {.inputs = {{"mel", f32, {1, 100, bucket}}}, .outputs = {{"audio", f32, {1, bucket * 512}}}};
}

}  // namespace rivulet::luxtts_testing
