// What a family's fetch of its model folder logs at info level; "{folder}" stands for the
// folder's path and "{variant}" for the fetched variant, and an empty text is not logged.
// A plain value.
#pragma once

#include <optional>
#include <string>

namespace rivulet {

struct FetchTexts {
  std::string present = {};      // the set was complete
  std::string made = {};         // the set was converted from the public checkpoint
  std::string downloading = {};  // before the hub download
  std::string downloaded = {};   // after it

  // "<name> models already present at: {folder}", "Made <name> models from their public checkpoint at:
  // {folder}", "Downloading <name> models from HuggingFace..." and, when `logsDownloaded`,
  // "Successfully downloaded <name> models".
  static FetchTexts standard(const std::string& name, bool logsDownloaded = false);
  // The texts with "{variant}" replaced by `variant` (by nothing when there is none).
  FetchTexts withVariant(const std::optional<std::string>& variant) const;
};

}  // namespace rivulet
