/*
 * Both language checks are linear searches of the header's fixed arrays, so neither "EN" nor
 * "en-US" matches the entry "en".
 */
#include "Rivulet/tts/supertonic/Supertonic3Constants.hpp"

#include <algorithm>

namespace rivulet::Supertonic3Constants {

bool isAvailableLanguage(std::string_view code) {
  return std::find(availableLanguages.begin(), availableLanguages.end(), code) != availableLanguages.end();
}

bool isCjkLanguage(std::string_view code) {
  return std::find(cjkLanguages.begin(), cjkLanguages.end(), code) != cjkLanguages.end();
}

}  // namespace rivulet::Supertonic3Constants
