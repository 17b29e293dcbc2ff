// E-mail and web addresses, bare domains, dotted IPv4 addresses and words joined by
// slashes: info@example.com "info at example dot com", https://example.com "HTTPS colon
// slash slash example dot com". Each word is given lower case or capitals by its kind.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace text_processing::tn::en::electronic {

std::optional<std::string> parseEmail(std::string_view text);
std::string renderDomainPath(std::string_view text, bool inAddress);
std::string renderRemainder(std::string_view text, bool inAddress);
std::string renderLabel(std::string_view label, bool inAddress, bool isLast);
std::string caseWord(std::string_view word, bool inAddress, bool isLast);
bool isBareDomain(std::string_view text);

std::optional<std::string> parse(std::string_view text);

}  // namespace text_processing::tn::en::electronic
