// JSON text parsed with a bound on nesting: the one way files, stores and model folders are
// read. The parser itself is iterative, but converting, decoding and destroying a document
// recurse once per level: a file nested thousands of levels deep would exhaust the stack
// there, so it is refused while it is parsed. Pure functions; thread-safe.
#pragma once

#include <cstddef>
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

namespace detail {

// The parser's own document builder, counting open arrays and objects as it goes. Not
// nlohmann's callback parser: at the end of every object that one scans all the values of
// the enclosing array for a discarded one, so a listing of n entries takes n² steps.
// An event is refused when more containers than `maxDepth` enclose it, as the callback's
// depth counts them.
template <typename Json>
class DepthBoundedBuilder : public nlohmann::detail::json_sax_dom_parser<Json> {
  using Base = nlohmann::detail::json_sax_dom_parser<Json>;

 public:
  DepthBoundedBuilder(Json& result, int maxDepth) : Base(result), maxDepth_(maxDepth) {}

  bool null() { return admit() && Base::null(); }
  bool boolean(bool value) { return admit() && Base::boolean(value); }
  bool number_integer(typename Json::number_integer_t value) {
    return admit() && Base::number_integer(value);
  }
  bool number_unsigned(typename Json::number_unsigned_t value) {
    return admit() && Base::number_unsigned(value);
  }
  bool number_float(typename Json::number_float_t value, const typename Json::string_t& text) {
    return admit() && Base::number_float(value, text);
  }
  bool string(typename Json::string_t& value) { return admit() && Base::string(value); }
  bool binary(typename Json::binary_t& value) { return admit() && Base::binary(value); }
  bool key(typename Json::string_t& value) { return admit() && Base::key(value); }
  bool start_object(std::size_t elements) {
    admit();
    ++open_;
    return Base::start_object(elements);
  }
  bool start_array(std::size_t elements) {
    admit();
    ++open_;
    return Base::start_array(elements);
  }
  bool end_object() {
    --open_;
    return Base::end_object();
  }
  bool end_array() {
    --open_;
    return Base::end_array();
  }

 private:
  bool admit() const {
    if (open_ > maxDepth_) throw JsonTooDeep(maxDepth_);
    return true;
  }

  const int maxDepth_;
  int open_ = 0;
};

}  // namespace detail

// Throws JsonTooDeep past `maxDepth` levels, Json::parse_error for text that is not JSON.
// `Json` is nlohmann::json or nlohmann::ordered_json. Linear in the text's length.
template <typename Json = nlohmann::json>
Json parseBoundedJson(std::string_view text, int maxDepth = kJsonDepthLimit) {
  Json result;
  detail::DepthBoundedBuilder<Json> builder(result, maxDepth);
  Json::sax_parse(text, &builder);
  return result;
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
