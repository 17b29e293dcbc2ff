// The Parakeet Unified encoder precisions of the alternative recognizers.
#pragma once

namespace rivulet {

enum class UnifiedEncoderPrecision { int8, fp16 };

}  // namespace rivulet
