// The application's own mark, drawn in code: a key cap with a zigzag on its top face. This
// header covers the app icon and its icon set; KeyMarkImages.hpp has the status-area
// images. Thread-compatible: render from one thread at a time (the main thread).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "Quedra/core/Error.hpp"

namespace quedra::KeyMark {

struct IconsetEntry {
  std::string fileName;
  int pixels;
};

// For each base size n of 16, 32, 128, 256 and 512: "icon_nxn.png" at n pixels, then
// "icon_nxn@2x.png" at 2n pixels (ten entries).
const std::vector<IconsetEntry>& iconsetSizes();

// The desktop's icon-theme sizes written beside the icon set, as
// "hicolor/<n>x<n>/apps/quedra.png".
const std::vector<int>& hicolorSizes();

// A rendering failure; the message names the pixel size.
class RenderFailure : public Error {
 public:
  explicit RenderFailure(const std::string& message) : Error(message) {}
  std::string message() const { return what(); }
};

// The app icon as PNG bytes of a square RGBA image `pixels` wide; the small design below
// 33 pixels. Throws RenderFailure ("Cannot create a <n>-pixel drawing context for the app
// icon", "Cannot encode the <n>-pixel app icon as PNG").
std::string iconPNG(int pixels);

// Creates `folder` with any missing parents, then writes every icon-set entry and the
// hicolor tree into it, replacing files of the same names. Throws the first error
// (platform::Error for the file system, RenderFailure); files written before it stay.
void writeIconset(const std::filesystem::path& folder);

}  // namespace quedra::KeyMark
