/*
 * Turns a Speaker into a summary with a 64-bit id. The constructor first tries numericId on the
 * text id and falls back on textHash when that gives nothing, so non-numeric ids still get a
 * repeatable number. Different texts can share a number: "7", "+7" and "007" all become 7.
 */
#include "Rivulet/diarization/speakers/SendableSpeaker.hpp"

#include <charconv>
#include <limits>
#include <utility>

#include "Rivulet/diarization/speakers/Speaker.hpp"

namespace rivulet {
namespace {

// FNV-1a over the text, folded to a non-negative value: stable across runs, unlike the
// standard library's hash.
std::int64_t textHash(std::string_view text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  // The mask clears the top bit, which is what keeps the signed result from being negative.
  return static_cast<std::int64_t>(hash &
                                   static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
}

}  // namespace

std::optional<std::int64_t> SendableSpeaker::numericId(std::string_view id) {
  std::string_view digits = id;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  // The pointer comparison allows one sign only: in "+-5" the removed "+" has moved the start, so
  // "-" is left for the digit check to refuse.
  const bool negative = !digits.empty() && digits.front() == '-' && digits.data() == id.data();
  if (negative) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // Parse with the sign so the most negative value still fits.
  const std::string_view text = negative ? id : digits;
  std::int64_t value = 0;
  // from_chars accepts no leading "+", hence its removal above. Digits beyond the 64-bit range,
  // such as 9223372036854775808, report an error and give nullopt.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

SendableSpeaker::SendableSpeaker(const Speaker& speaker)
    : id_(numericId(speaker.id()).value_or(textHash(speaker.id()))),
      name_(speaker.name),
      duration_(speaker.duration),
      mainEmbedding_(speaker.currentEmbedding),
      createdAt_(speaker.createdAt),
      updatedAt_(speaker.updatedAt) {}

SendableSpeaker::SendableSpeaker(std::int64_t id, std::string name, float duration,
                                 std::vector<float> mainEmbedding, platform::Date createdAt,
                                 platform::Date updatedAt)
    : id_(id),
      name_(std::move(name)),
      duration_(duration),
      mainEmbedding_(std::move(mainEmbedding)),
      createdAt_(createdAt),
      updatedAt_(updatedAt) {}

std::string SendableSpeaker::label() const {
  return name_.empty() ? "Speaker #" + std::to_string(id_) : name_;
}

}  // namespace rivulet
