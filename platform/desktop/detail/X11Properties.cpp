/*
 * Property getters funnel through read, which sends one request, waits for its answer and hands
 * back an owned reply or null. The value getters then check the reply's format before using its
 * bytes. atom supplies the number that the others take as the property.
 */
#include "platform/desktop/detail/X11Properties.hpp"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace platform::desktop::detail {
namespace {

using PropertyReply = std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)>;

PropertyReply read(const X11Connection& x11, std::uint32_t window, std::uint32_t property, xcb_atom_t type,
                   std::uint32_t longLength) {
  xcb_generic_error_t* error = nullptr;
  PropertyReply reply(
      xcb_get_property_reply(
          x11.connection, xcb_get_property(x11.connection, 0, window, property, type, 0, longLength), &error),
      &std::free);
  std::free(error);
  // A property missing from an existing window still brings a reply, with type None; turning it
  // into null lets callers test one thing.
  if (reply && reply->type == XCB_NONE) reply.reset();
  return reply;
}

std::optional<std::uint32_t> firstValue(const X11Connection& x11, std::uint32_t window,
                                        std::uint32_t property, xcb_atom_t type) {
  const auto reply = read(x11, window, property, type, 1);
  // On a type mismatch the server sends the property's real type and format but no value bytes, so
  // the length check rejects it, as it does an empty property.
  if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) return std::nullopt;
  std::uint32_t value;
  std::memcpy(&value, xcb_get_property_value(reply.get()), sizeof value);
  return value;
}

}  // namespace

std::uint32_t atom(const X11Connection& x11, const char* name) {
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(x11.connection, xcb_intern_atom(x11.connection, 0, std::strlen(name), name),
                            nullptr),
      &std::free);
  return reply ? reply->atom : 0;
}

bool hasProperty(const X11Connection& x11, std::uint32_t window, std::uint32_t property) {
  // Length 0 fetches no data, so a property that is present but empty still counts.
  return property != 0 && read(x11, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0) != nullptr;
}

std::optional<std::uint32_t> windowProperty(const X11Connection& x11, std::uint32_t window,
                                            std::uint32_t property) {
  return firstValue(x11, window, property, XCB_ATOM_WINDOW);
}

std::optional<std::uint32_t> cardinalProperty(const X11Connection& x11, std::uint32_t window,
                                              std::uint32_t property) {
  return firstValue(x11, window, property, XCB_ATOM_CARDINAL);
}

std::string stringProperty(const X11Connection& x11, std::uint32_t window, std::uint32_t property,
                           std::uint32_t type) {
  // Ties the literal default in the header, which does not include xcb, to the library's constant.
  static_assert(XCB_ATOM_STRING == 31);
  // The length counts 4-byte units: at most 4096 bytes are returned, and longer text is cut there.
  const auto reply = read(x11, window, property, type, 1024);
  if (!reply || reply->format != 8) return {};
  // The value carries no guaranteed terminator, so its length is passed; embedded zero bytes are
  // kept.
  return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                     static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

}  // namespace platform::desktop::detail
