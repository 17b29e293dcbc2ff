// The PLDA between-speaker variance psi read from the text of "plda-parameters.json": its
// tensors.psi.data_base64, little-endian float32 values (trailing bytes ignored). Pure
// function; thread-safe.
#pragma once

#include <string_view>
#include <vector>

namespace rivulet::PLDAParameters {

// Throws OfflineDiarizationError(processingFailed) when the text is not JSON (or nests too
// deep), the Base64 is missing or does not decode, fewer than 4 bytes decode, or a value is
// not finite (VBx would spread it through every speaker's posterior).
std::vector<double> psiFromJson(std::string_view text);

}  // namespace rivulet::PLDAParameters
