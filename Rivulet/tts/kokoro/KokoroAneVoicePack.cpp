/*
 * Loads a voice file into one flat array of floats and cuts a style out of it by phoneme count.
 * load checks that the bytes divide into floats, and the constructor checks the total, so slice
 * can index without further tests.
 */
#include "Rivulet/tts/kokoro/KokoroAneVoicePack.hpp"

#include <algorithm>
#include <cstring>

#include "Rivulet/tts/kokoro/KokoroAneConstants.hpp"
#include "Rivulet/tts/kokoro/KokoroAneError.hpp"
#include "platform/core/Error.hpp"
#include "platform/core/Files.hpp"

namespace rivulet {

namespace {
constexpr std::size_t elementCount =
    static_cast<std::size_t>(KokoroAneConstants::voicePackRows) * KokoroAneConstants::voicePackCols;
}  // namespace

KokoroAneVoicePack KokoroAneVoicePack::load(const std::filesystem::path& file) {
  // A folder, a pipe or a device in its place counts as no file.
  const std::optional<std::string> bytes = platform::files::readOr(file, [](const platform::PosixError&) {});
  if (!bytes) throw KokoroAneError::voicePackMissing(file);
  // Without this check the division below would round down and the copy would write past the end
  // of the vector.
  if (bytes->size() % sizeof(float) != 0)
    throw KokoroAneError::invalidVoicePack("file size " + std::to_string(bytes->size()) +
                                           " is not a multiple of sizeof(Float)=4");
  std::vector<float> storage(bytes->size() / sizeof(float));
  std::memcpy(storage.data(), bytes->data(), bytes->size());
  return KokoroAneVoicePack(std::move(storage));
}

KokoroAneVoicePack::KokoroAneVoicePack(std::vector<float> storage) : storage_(std::move(storage)) {
  // Tests the member, since the parameter has already been moved from.
  if (storage_.size() != elementCount)
    throw KokoroAneError::invalidVoicePack("expected " + std::to_string(elementCount) +
                                           " fp32 elements, got " + std::to_string(storage_.size()));
}

KokoroAneVoicePack::Style KokoroAneVoicePack::slice(long long length) const {
  // Length 1 gives row 0, and so does 0; anything above 510 gives row 509.
  const long long row = std::clamp<long long>(length - 1, 0, KokoroAneConstants::voicePackRows - 1);
  const auto start = storage_.begin() + row * KokoroAneConstants::voicePackCols;
  const int half = KokoroAneConstants::voicePackCols / 2;
  // Length 3 means row 2, starting at float 512: the timbre is 512 to 639 and the prosody 640 to
  // 767. Both are copies, so a Style may outlive the pack.
  return {.styleS = std::vector<float>(start + half, start + 2 * half),
          .styleTimbre = std::vector<float>(start, start + half)};
}

}  // namespace rivulet
