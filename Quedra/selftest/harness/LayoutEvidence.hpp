// Pictures of a probed page for a person to look at: when QUEDRA_LAYOUT_EVIDENCE_DIR names
// a folder, the window's content in the light and the dark palette as
// "<page>-light.png" and "<page>-dark.png", and the whole document of every scroll view
// inside it as "<page>-light-scroll-<n>.png" (n counting from 1 in each palette). Main
// thread only; the application's palette is put back afterwards, also after a failure.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

class QPalette;
class QWidget;

namespace quedra::selftest {

// The palette a picture of the light or the dark appearance is taken in: the style's
// standard one, or a fixed dark one.
QPalette appearancePalette(bool dark);

// The evidence folder from the environment; nullopt when the variable is not set.
std::optional<std::filesystem::path> layoutEvidenceFolder();

// Writes the pictures of `content` into `folder` (created as needed). Throws
// SelfTestFailure when a picture cannot be rendered or encoded, and the file system's
// error when a folder or file cannot be written.
void writeLayoutEvidence(QWidget* content, const std::string& pageName, const std::filesystem::path& folder);

}  // namespace quedra::selftest
