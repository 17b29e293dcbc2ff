// JSON text parsed with a bound on nesting: the one way files, stores and model folders are
// read. The parser itself is iterative, but converting, decoding and destroying a document
// recurse once per level: a file nested thousands of levels deep would exhaust the stack
// there, so it is refused while it is parsed. Pure functions; thread-safe.
#pragma once

#include <new>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string_view>

namespace platform {

// How deep the documents of model folders, caches and stores may nest: they nest a handful
// of levels, so a deeper one is damaged or hostile.
inline constexpr int kJsonDepthLimit = 64;

// A document nested deeper than the bound the caller gave.
class JsonTooDeep : public std::runtime_error {
 public:
  explicit JsonTooDeep(int maxDepth);
};

// Throws JsonTooDeep past `maxDepth` levels, Json::parse_error for text that is not JSON.
// `Json` is nlohmann::json or nlohmann::ordered_json.
template <typename Json = nlohmann::json>
Json parseBoundedJson(std::string_view text, int maxDepth = kJsonDepthLimit) {
  return Json::parse(text, [maxDepth](int depth, typename Json::parse_event_t, Json&) {
    if (depth > maxDepth) throw JsonTooDeep(maxDepth);
    return true;
  });
}

// For readers that report every kind of bad text alike: a discarded value (is_discarded())
// for text that is not JSON or nests deeper than `maxDepth`, as nlohmann's parse gives
// without exceptions.
template <typename Json = nlohmann::json>
Json parseBoundedJson(std::string_view text, std::nothrow_t, int maxDepth = kJsonDepthLimit) {
  try {
    return parseBoundedJson<Json>(text, maxDepth);
  } catch (const JsonTooDeep&) {
  } catch (const typename Json::exception&) {
  }
  return Json(Json::value_t::discarded);
}

}  // namespace platform
