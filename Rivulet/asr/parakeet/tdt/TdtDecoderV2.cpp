/*
 * Takes the configuration by value, so forcing the blank id leaves the caller's copy unchanged.
 */
#include "Rivulet/asr/parakeet/tdt/TdtDecoderV2.hpp"

namespace rivulet {

namespace {
ASRConfig withBlank1024(ASRConfig config) {
  config.tdtConfig.blankId = TdtDecoderV2::kBlankId;
  return config;
}
}  // namespace

TdtDecoderV2::TdtDecoderV2(const ASRConfig& config) : config(withBlank1024(config)) {}

}  // namespace rivulet
