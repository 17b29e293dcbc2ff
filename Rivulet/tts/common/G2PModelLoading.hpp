// What the grapheme-to-phoneme models are given besides their folder: how a failed load is
// answered, and how a compiled model is loaded (tests hand in scripted models).
#pragma once

#include "Rivulet/ml/FolderModelLoader.hpp"

namespace rivulet {

// `raise` passes a failed load to the caller; `returnNothing` logs it and phonemizes to
// nothing, for callers that run without the model when it is unavailable.
enum class G2PLoadFailurePolicy { raise, returnNothing };

using G2PModelLoader = FolderModelLoader;

}  // namespace rivulet
