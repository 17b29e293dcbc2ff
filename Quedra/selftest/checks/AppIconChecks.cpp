/*
 * Reads each written icon back from disk and decodes it as PNG, so the checks judge the files
 * themselves; a file that cannot be read and one that does not decode both arrive as a null image.
 */
#include "Quedra/selftest/checks/AppIconChecks.hpp"

#include <QByteArray>
#include <QImage>
#include <filesystem>

#include "Quedra/selftest/harness/RunFolder.hpp"
#include "Quedra/selftest/harness/SelfTestFailure.hpp"
#include "Quedra/selftest/harness/SelfTestRun.hpp"
#include "Quedra/ui/KeyMark.hpp"
#include "platform/core/Files.hpp"

namespace quedra::selftest {
namespace {

namespace fs = std::filesystem;

QImage readImage(const fs::path& file) {
  // An unreadable file becomes an empty string, which decodes to a null image; the caller's
  // isNull() test then fails with the icon's name.
  const auto bytes = platform::files::read(file).value_or(std::string());
  return QImage::fromData(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), "PNG");
}

}  // namespace

void checkAppIcon(SelfTestRun& run) {
  const fs::path folder = RunFolder::scratch(run, "quedra-smoke-", ".iconset");
  KeyMark::writeIconset(folder);
  for (const auto& [name, pixels] : KeyMark::iconsetSizes()) {
    const QImage image = readImage(folder / name);
    expect(!image.isNull() && image.width() == pixels && image.height() == pixels,
           name + " is " + std::to_string(pixels) + " \u00d7 " + std::to_string(pixels) + " pixels");
  }
  const QImage large = readImage(folder / "icon_512x512@2x.png");
  expect(!large.isNull(), "The 1024-pixel icon must decode");
  // One point near the top left stands for the corners; (512, 512) is the middle of 1024 pixels.
  expect(large.pixelColor(8, 8).alpha() == 0, "The icon's corners are transparent");
  expect(large.pixelColor(512, 512).alpha() == 255, "The icon's center is opaque");
  run.pass("app icon renders every iconset size");
}

}  // namespace quedra::selftest
