// A "Link" header from the hub: a next page or none; a next page is a URL that parses
// back to itself.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Rivulet/hub/HFClient.hpp"
#include "fuzz/FuzzSupport.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::HttpResponse response;
  response.statusCode = 200;
  response.headers.set("Link", std::string(quedra::fuzz::bytes(data, size)));
  if (const auto next = rivulet::HFClient::nextPageURL(response)) {
    const auto again = platform::Url::parse(next->string());
    quedra::fuzz::require(again && again->string() == next->string(), "the next page's URL parses back");
  }
  return 0;
}
