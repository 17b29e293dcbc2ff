// The configuration holder of the model versions whose blank id is 1024: decoding for those
// runs the common decoder over this configuration. A plain value.
#pragma once

#include "Rivulet/asr/ASRConfig.hpp"

namespace rivulet {

struct TdtDecoderV2 {
  static constexpr std::int64_t kBlankId = 1024;

  // `config` with its blank id forced to 1024; every other value as given.
  explicit TdtDecoderV2(const ASRConfig& config);

  ASRConfig config;
};

}  // namespace rivulet
