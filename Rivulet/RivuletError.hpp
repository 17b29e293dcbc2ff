// The exception base of the Rivulet speech package under the name most of its error types
// use; it is the package's one base, rivulet::Error.
#pragma once

#include "Rivulet/Error.hpp"

namespace rivulet {

using RivuletError = Error;

}  // namespace rivulet
