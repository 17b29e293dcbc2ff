/*
 * Maps each variant to its raw name and its repository, and a raw name back to its variant.
 */
#include "Rivulet/tts/brindle/BrindleVariant.hpp"

namespace rivulet::BrindleVariants {

std::optional<BrindleVariant> fromRawValue(std::string_view rawValue) {
  if (rawValue == "micro") return BrindleVariant::micro;
  if (rawValue == "nano") return BrindleVariant::nano;
  return std::nullopt;
}

std::string_view rawValue(BrindleVariant variant) {
  // Whatever is not micro counts as nano, here and in repo, so an added variant needs its own
  // branch in both.
  return variant == BrindleVariant::micro ? "micro" : "nano";
}

Repo repo(BrindleVariant variant) {
  return variant == BrindleVariant::micro ? Repo::brindleMicro : Repo::brindleNano;
}

}  // namespace rivulet::BrindleVariants
