/*
 * Composes a family's log texts from its name and fills in the variant, leaving "{folder}"
 * untouched.
 */
#include "Rivulet/models/FetchTexts.hpp"

#include <string_view>

namespace rivulet {
namespace {

std::string replaced(std::string text, const std::optional<std::string>& variant) {
  constexpr std::string_view placeholder = "{variant}";
  // Only the first placeholder is replaced, and a text without one comes back unchanged:
  // "{variant} ready" with int8 becomes "int8 ready".
  if (const auto at = text.find(placeholder); at != std::string::npos)
    text.replace(at, placeholder.size(), variant.value_or(""));
  return text;
}

}  // namespace

FetchTexts FetchTexts::standard(const std::string& name, bool logsDownloaded) {
  return {.present = name + " models already present at: {folder}",
          .made = "Made " + name + " models from their public checkpoint at: {folder}",
          .downloading = "Downloading " + name + " models from HuggingFace...",
          .downloaded = logsDownloaded ? "Successfully downloaded " + name + " models" : ""};
}

// Builds new texts and leaves this object as it was, so one template can serve several variants.
FetchTexts FetchTexts::withVariant(const std::optional<std::string>& variant) const {
  return {.present = replaced(present, variant),
          .made = replaced(made, variant),
          .downloading = replaced(downloading, variant),
          .downloaded = replaced(downloaded, variant)};
}

}  // namespace rivulet
