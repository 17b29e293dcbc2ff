/*
 * Decides from bundle information whether updates are configured, and keeps the small state an
 * update framework would drive. Bundle fields are turned into a dictionary, whose feed text goes
 * through the URL parser before its scheme and the public key are checked. The pending version is
 * set by a scheduled offer and cleared when the update session ends.
 */
#include "Quedra/system/SoftwareUpdater.hpp"

#include <cctype>
#include <string_view>

#include "platform/core/BundleInfo.hpp"
#include "platform/core/Log.hpp"

namespace quedra {
namespace {

// Takes an unsigned char because std::isalnum is undefined for negative values.
bool isURLCharacter(unsigned char c) {
  if (std::isalnum(c)) return true;
  return std::string_view("-._~:/?#[]@!$&'()*+,;=%").find(static_cast<char>(c)) != std::string_view::npos;
}

const std::string* textValue(const platform::DefaultsDictionary& info, const char* key) {
  const auto found = info.find(key);
  return found == info.end() ? nullptr : found->second.get<std::string>();
}

}  // namespace

bool parseURL(const std::string& text, std::optional<std::string>* scheme) {
  if (text.empty()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) continue;  // non-ASCII characters are escaped on the way, as URL parsers do
    if (!isURLCharacter(c)) return false;
    // A percent sign needs two hex digits after it: "a%2F" passes, while "a%2" fails because the
    // index would run past the end.
    if (c == '%' && (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
                     !std::isxdigit(static_cast<unsigned char>(text[i + 2]))))
      return false;
  }
  // Reached only for valid text; when the function returns false, `scheme` keeps its former value.
  scheme->reset();
  const auto colon = text.find(':');
  // Text without a usable scheme is still a valid URL, a relative one: "feed/list.xml" returns
  // true with no scheme.
  if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(text[0])))
    return true;
  for (std::size_t i = 1; i < colon; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return true;  // a path, not a scheme
  }
  *scheme = text.substr(0, colon);
  return true;
}

bool SoftwareUpdater::isConfigured(const std::optional<platform::DefaultsDictionary>& info) {
  if (!info || info->empty()) return false;
  const std::string* feed = textValue(*info, kFeedURLKey);
  if (!feed) return false;
  std::optional<std::string> scheme;
  if (!parseURL(*feed, &scheme)) return false;
  // The comparison is case-sensitive, so "HTTPS" is refused, and a missing scheme also compares
  // unequal.
  if (scheme != "https") return false;
  const std::string* key = textValue(*info, kPublicKeyKey);
  return key && !key->empty();
}

platform::DefaultsDictionary SoftwareUpdater::infoDictionary(const platform::BundleInfo& info) {
  platform::DefaultsDictionary dictionary;
  if (info.shortVersion)
    dictionary.emplace(std::string(platform::BundleInfo::kShortVersionKey), *info.shortVersion);
  if (info.updateFeedURL) dictionary.emplace(kFeedURLKey, *info.updateFeedURL);
  if (info.updateSigningKey) dictionary.emplace(kPublicKeyKey, *info.updateSigningKey);
  return dictionary;
}

std::unique_ptr<Updater> SoftwareUpdater::makeIfConfigured(const platform::BundleInfo& info) {
  if (!isConfigured(infoDictionary(info))) return nullptr;
  // A configured feed needs a framework to check it; none exists for this platform yet.
  platform::Logger("local.quedra.app", "update")
      .notice("update feed configured, but this build has no update framework");
  return nullptr;
}

void SoftwareUpdater::checkForUpdates() {
  // Calling an empty std::function would throw, so without a check this does nothing.
  if (check_) check_();
}

void SoftwareUpdater::willShowUpdate(const std::string& displayVersion, bool userInitiated) {
  // A user-initiated check leaves an earlier scheduled offer as it was.
  if (!userInitiated) pending_ = displayVersion;
}

}  // namespace quedra
