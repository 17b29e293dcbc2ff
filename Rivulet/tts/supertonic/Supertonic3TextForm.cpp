/*
 * Decides from a model's metadata how its text must be presented, then uses that form to decide
 * which languages are accepted.
 */
#include "Rivulet/tts/supertonic/Supertonic3TextForm.hpp"

#include "Rivulet/tts/supertonic/Supertonic3Constants.hpp"
#include "Rivulet/tts/supertonic/Supertonic3Error.hpp"
#include "platform/contract/ConverterContract.hpp"

namespace rivulet {

namespace contract = platform::contract::supertonic;

Supertonic3TextForm supertonic3TextForm(const std::map<std::string, std::string>& metadata) {
  const auto form = metadata.find(std::string(contract::textFormKey));
  // A missing note is normal and selects the tagged form; only a note with an unknown value is an
  // error.
  if (form == metadata.end()) return Supertonic3TextForm::languageTags;
  if (form->second == contract::plainTextForm) return Supertonic3TextForm::plain;
  // At most 32 bytes of the unknown value are quoted, which bounds the message whatever the
  // metadata holds.
  throw Supertonic3Error::corruptedModel("TextEncoder", std::string(contract::textFormKey) + " '" +
                                                            form->second.substr(0, 32) + "' is not '" +
                                                            std::string(contract::plainTextForm) + "'");
}

// The plain form matches exactly "en", so "EN" or "en-US" is refused.
bool supertonic3Speaks(Supertonic3TextForm form, std::string_view language) {
  // The English release has no language input: English is all it speaks.
  if (form == Supertonic3TextForm::plain) return language == "en";
  return Supertonic3Constants::isAvailableLanguage(language);
}

}  // namespace rivulet
