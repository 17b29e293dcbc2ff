// The synthesis engines, by name.
#pragma once

namespace rivulet {

enum class TtsBackend { reridaVor, kokoroAne, styletts2, supertonic3, luxtts, neuTts, brindle };

}  // namespace rivulet
