// The hub's tree listing on pages that a fake fetch serves from the input: its first line
// is the first page's "Link" header, the rest its body; later pages are empty. A listing
// either fails with the package's error or the JSON parser's, or names only safe paths.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "Rivulet/core/Error.hpp"
#include "Rivulet/hub/HFTreeLister.hpp"
#include "fuzz/FuzzSupport.hpp"
#include "platform/net/RelativePath.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = quedra::fuzz::bytes(data, size);
  const std::size_t lineEnd = std::min(input.find('\n'), input.size());
  const std::string link(input.substr(0, lineEnd));
  const std::string body(input.substr(std::min(lineEnd + 1, input.size())));

  int pages = 0;
  const auto fetch = [&](const platform::Url&, std::stop_token) {
    rivulet::HFTreeLister::FetchResult result;
    result.response.statusCode = 200;
    if (pages++ == 0) {
      result.body = body;
      result.response.headers.set("Link", link);
    } else {
      result.body = "[]";
    }
    return result;
  };
  const auto everything = [](const std::string&, bool) { return true; };
  try {
    const auto files = rivulet::HFTreeLister::listTree("owner/repo", "", everything, fetch);
    for (const auto& file : files) {
      quedra::fuzz::require(platform::isSafeRelativePath(file.path), "a listed path is safe");
    }
  } catch (const rivulet::Error&) {
  } catch (const nlohmann::json::exception&) {
  }
  return 0;
}
