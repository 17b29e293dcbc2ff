#include "text_processing/src/fst/LanguageGrammars.hpp"

#include <algorithm>
#include <variant>

#include "platform/core/Log.hpp"
#include "text_processing/src/fst/EmbeddedGrammars.hpp"
#include "text_processing/src/fst/GrammarLoader.hpp"

namespace text_processing::fst {

namespace {

constexpr std::array<LanguageInfo, 7> kLanguages{{
    {"en", true, " "},
    {"zh", false, ""},
    {"ja", false, ""},
    {"fr", false, " "},
    {"es", false, " "},
    {"de", false, " "},
    {"hi", true, " "},
}};

std::size_t indexOf(const LanguageInfo& language) {
  for (std::size_t i = 0; i < kLanguages.size(); ++i) {
    if (kLanguages[i].code == language.code) return i;
  }
  return 0;
}

}  // namespace

struct LanguageGrammars::Slot {
  std::once_flag once;
  GrammarPtr classify;
  GrammarPtr verbalize;
  GrammarPtr post;
  bool ready = false;
};

std::optional<LanguageInfo> findLanguage(std::string_view code) {
  for (const auto& language : kLanguages) {
    if (language.code == code) return language;
  }
  return std::nullopt;
}

LanguageGrammars::LanguageGrammars(MemberSource source) : source_(std::move(source)) {
  for (auto& slot : slots_) slot = std::make_unique<Slot>();
}

LanguageGrammars::~LanguageGrammars() = default;

LanguageGrammars& LanguageGrammars::embedded() {
  static LanguageGrammars grammars(embeddedMember);
  return grammars;
}

void LanguageGrammars::load(Slot& slot, const LanguageInfo& language) {
  auto loadRole = [&](std::string_view role) -> GrammarPtr {
    const std::string fileName = std::string(language.code) + "_" + std::string(role) + ".fst";
    auto member = source_(fileName);
    auto loaded = loadGz(member.data(), member.size());
    if (auto* error = std::get_if<GrammarLoadError>(&loaded)) {
      platform::Logger("local.quedra.text_processing", "grammars")
          .error(fileName + ": " + std::string(grammarLoadErrorMessage(*error)) + " failed; " +
                 std::string(language.code) + " is not normalized");
      return nullptr;
    }
    return std::move(std::get<GrammarPtr>(loaded));
  };
  slot.classify = loadRole("classify");
  if (!slot.classify) return;
  slot.verbalize = loadRole("verbalize");
  if (!slot.verbalize) return;
  if (language.hasPost) {
    slot.post = loadRole("postprocess");
    if (!slot.post) return;
  }
  slot.ready = true;
}

std::optional<GrammarSet> LanguageGrammars::get(const LanguageInfo& language) {
  Slot& slot = *slots_[indexOf(language)];
  std::call_once(slot.once, [&] { load(slot, language); });
  if (!slot.ready) return std::nullopt;
  return GrammarSet{slot.classify.get(), slot.verbalize.get(), slot.post.get()};
}

std::optional<std::string> LanguageGrammars::normalize(const LanguageInfo& language, std::string_view text) {
  auto grammars = get(language);
  if (!grammars) return std::nullopt;
  if (text.size() <= kMaxPieceBytes) return fst::normalize(*grammars, text, language.joiner);
  // The work of one composition grows with the text: a long text is read in pieces cut at
  // white space (or, inside one giant word, at a character boundary and glued back).
  std::string out;
  std::size_t start = 0;
  bool gapBefore = false;
  while (start < text.size()) {
    std::size_t end = std::min(text.size(), start + kMaxPieceBytes);
    bool gap = false;
    if (end < text.size()) {
      const std::size_t space = text.find_last_of(" \t\r\n", end);
      if (space != std::string_view::npos && space > start) {
        end = space;
        gap = true;
      } else {
        while (end > start && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
      }
    }
    std::string piece = fst::normalize(*grammars, text.substr(start, end - start), language.joiner);
    if (gapBefore && !out.empty() && !piece.empty()) out += ' ';
    out += piece;
    gapBefore = gap;
    start = gap ? end + 1 : end;
  }
  return out;
}

}  // namespace text_processing::fst
