// The exception base of the Rivulet speech package under the name the hub code uses; it is
// the package's one base, rivulet::Error.
#pragma once

#include "Rivulet/Error.hpp"

namespace rivulet {

using RivuletError = Error;

}  // namespace rivulet
