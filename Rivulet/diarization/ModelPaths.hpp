// Where the online diarizer's two compiled models are, for callers that keep their own.
#pragma once

#include <filesystem>

namespace rivulet {

struct ModelPaths {
  std::filesystem::path segmentationPath;
  std::filesystem::path embeddingPath;
};

}  // namespace rivulet
