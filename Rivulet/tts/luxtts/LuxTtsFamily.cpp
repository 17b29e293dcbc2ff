/*
 * Supplies the family's two hooks: one fixed checkpoint, and fetch errors turned into LuxTtsError.
 */
#include "Rivulet/tts/luxtts/LuxTtsFamily.hpp"

#include "Rivulet/tts/luxtts/LuxTtsError.hpp"
#include "platform/contract/ConverterContract.hpp"

namespace rivulet::LuxTtsFamily {

std::vector<PublicCheckpoint> checkpoints(Repo, std::optional<std::string_view>) {
  return {{"YatharthS/LuxTTS",
           "",
           PublicCheckpoint::kindOptions(platform::contract::converter::kinds::luxtts),
           {"model.pt", "config.json", "tokens.txt"}}};
}

// Keeps just the message text; the type of the caught error is lost.
void rethrow(const std::exception& error) { throw LuxTtsError::downloadFailed(error.what()); }

}  // namespace rivulet::LuxTtsFamily
