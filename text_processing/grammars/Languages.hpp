// The languages the generator builds, one source file each.
#pragma once

#include "text_processing/grammars/Language.hpp"

namespace grammars {

const Language& english();
const Language& german();
const Language& spanish();
const Language& french();
const Language& chinese();
const Language& japanese();
const Language& hindi();

}  // namespace grammars
