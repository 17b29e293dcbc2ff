/*
 * Words an allocation failure and hands it to processingFailed, which adds the common prefix.
 */
#include "Rivulet/audio/AudioSourceError.hpp"

#include <cctype>

namespace rivulet {

AudioSourceError AudioSourceError::failedToAllocateBuffer(const std::string& label,
                                                          std::size_t requestedFrames) {
  std::string lower = label;
  // std::tolower is undefined for negative values, hence the cast through unsigned char.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return processingFailed("Failed to allocate " + lower + " buffer (" + std::to_string(requestedFrames) +
                          " frames)");
}

}  // namespace rivulet
