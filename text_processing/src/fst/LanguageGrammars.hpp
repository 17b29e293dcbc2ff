// The grammars of the seven written-to-spoken languages, each language loaded on its first
// use, exactly once even when callers race, and kept for the life of the holder.
// Thread-safe.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "text_processing/src/fst/Driver.hpp"

namespace text_processing::fst {

// One of the seven languages, with its file-name prefix, whether it has a post-processing
// grammar and what joins its tokens.
struct LanguageInfo {
  std::string_view code;
  bool hasPost;
  std::string_view joiner;
};

// The language whose two-letter code is exactly `code`, or nothing.
std::optional<LanguageInfo> findLanguage(std::string_view code);

class LanguageGrammars {
 public:
  // Gives the bytes of the member named like "en_classify.fst"; empty when there is none.
  using MemberSource = std::function<std::span<const std::uint8_t>(std::string_view fileName)>;

  explicit LanguageGrammars(MemberSource source);
  LanguageGrammars(const LanguageGrammars&) = delete;
  LanguageGrammars& operator=(const LanguageGrammars&) = delete;
  ~LanguageGrammars();

  // The process-wide holder over the members embedded in the executable.
  static LanguageGrammars& embedded();

  // The language's grammars, loading them (classify, verbalize, post-processing) on first
  // use. Nothing, after one log line, when a member is missing or damaged; the language then
  // stays unavailable and the member is not read again.
  std::optional<GrammarSet> get(const LanguageInfo& language);

  // Longer texts are normalized in pieces of at most this many bytes, cut at white space.
  static constexpr std::size_t kMaxPieceBytes = 2048;

  // Normalizes `text` with the language's grammars; nothing when they cannot be loaded.
  std::optional<std::string> normalize(const LanguageInfo& language, std::string_view text);

 private:
  struct Slot;
  void load(Slot& slot, const LanguageInfo& language);

  MemberSource source_;
  std::array<std::unique_ptr<Slot>, 7> slots_;
};

}  // namespace text_processing::fst
