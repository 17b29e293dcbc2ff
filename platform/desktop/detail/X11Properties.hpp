// Reading window properties over XCB. Errors (a window that went away, a property of
// another type) read as absent. Callers hold the connection's lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/desktop/detail/X11Display.hpp"

namespace platform::desktop::detail {

// The atom of `name`, created if needed; 0 when the server does not answer.
std::uint32_t atom(const X11Connection& x11, const char* name);

bool hasProperty(const X11Connection& x11, std::uint32_t window, std::uint32_t property);
// The first value of a WINDOW or CARDINAL property.
std::optional<std::uint32_t> windowProperty(const X11Connection& x11, std::uint32_t window,
                                            std::uint32_t property);
std::optional<std::uint32_t> cardinalProperty(const X11Connection& x11, std::uint32_t window,
                                              std::uint32_t property);
// The bytes of a text property of `type` (STRING by default, or UTF8_STRING's atom); empty
// when absent or of another type.
std::string stringProperty(const X11Connection& x11, std::uint32_t window, std::uint32_t property,
                           std::uint32_t type = 31 /* XCB_ATOM_STRING */);

}  // namespace platform::desktop::detail
