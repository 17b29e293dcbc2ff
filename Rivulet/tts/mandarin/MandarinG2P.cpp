/*
 * Turns a sentence into a phoneme string in two stages that meet in a list of segments. segment()
 * sorts the normalized characters into readings, syllables and plain text and notes which
 * characters have several readings. phonemize() lets the polyphone model, if there is one, replace
 * those segments, then gathers syllables and encodes them whenever text interrupts. Replacement
 * must keep the number and order of segments, because the noted targets refer to them by index.
 */
#include "Rivulet/tts/mandarin/MandarinG2P.hpp"

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/tts/common/TtsTextCharacters.hpp"
#include "Rivulet/tts/mandarin/MandarinBopomofoMap.hpp"
#include "Rivulet/tts/mandarin/MandarinErhua.hpp"
#include "Rivulet/tts/mandarin/MandarinInputError.hpp"
#include "Rivulet/tts/mandarin/MandarinNumberNormalizer.hpp"
#include "Rivulet/tts/mandarin/MandarinPinyinNormalizer.hpp"
#include "Rivulet/tts/mandarin/MandarinToneSandhi.hpp"
#include "platform/core/Unicode.hpp"

namespace rivulet {

namespace {

const AppLogger& mandarinG2PLogger() { return AppLogger::shared("MandarinG2P"); }

std::string joinRange(const std::vector<std::string>& chars, std::size_t start, std::size_t count) {
  std::string out;
  for (std::size_t i = start; i < start + count; ++i) out += chars[i];
  return out;
}

// Erhua is merged before sandhi, so the tone rules see the syllables that remain as neighbours. A
// syllable with no encoding is logged and dropped while the rest still come out. The buffer is
// cleared at the end, so a second call adds nothing.
void flushPending(std::vector<MandarinSyllable>& pending, std::string& out) {
  if (pending.empty()) return;
  MandarinErhua::merge(pending);
  MandarinToneSandhi::apply(pending);
  for (const MandarinSyllable& syllable : pending) {
    if (const std::optional<std::string> encoded =
            MandarinBopomofoMap::encode(syllable.base, syllable.tone, syllable.erhua))
      out += *encoded;
    else
      mandarinG2PLogger().warning("Mandarin G2P dropped untranslatable syllable '" + syllable.base +
                                  std::to_string(syllable.tone) + "'");
  }
  pending.clear();
}

}  // namespace

// The dictionary moves behind a shared pointer to const, so copies of this object share one
// dictionary.
MandarinG2P::MandarinG2P(MandarinPinyinDict dict, std::optional<MandarinJiebaHmm> jiebaHmm,
                         std::shared_ptr<MandarinG2pwModel> g2pw, MandarinCustomLexicon lexicon)
    : customLexicon(std::move(lexicon)),
      dict_(std::make_shared<const MandarinPinyinDict>(std::move(dict))),
      jiebaHmm_(std::move(jiebaHmm)),
      g2pw_(std::move(g2pw)) {}

bool MandarinG2P::looksLikeHanzi(std::string_view text) {
  // U+3007 is 〇, which lies outside the ideograph blocks and needs its own test. The scan stops at
  // the first hit; empty text gives false.
  for (char32_t c : platform::unicode::decodeUtf8(text))
    if ((c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0xF900 && c <= 0xFAFF) ||
        (c >= 0x20000 && c <= 0x2FA1F) || (c >= 0x30000 && c <= 0x3134F) || c == 0x3007)
      return true;
  return false;
}

std::string MandarinG2P::normalizeText(std::string_view text) {
  static const std::map<std::string, std::string, std::less<>> replacements = {
      {"，", ","},      {"、", ","},      {"。", "."},      {"！", "!"},     {"？", "?"},
      {"；", ";"},      {"：", ":"},      {"（", "("},      {"）", ")"},     {"／", "/"},
      {"「", "\u201C"}, {"『", "\u201C"}, {"」", "\u201D"}, {"』", "\u201D"}};
  std::string out;
  bool previousWhitespace = false;
  for (const std::string& character : platform::unicode::graphemeClusters(text)) {
    if (TtsTextCharacters::isWhitespace(character)) {
      // A run of white space becomes one space and leading space is dropped; the final trim takes
      // off a trailing one. " 你好，  世界 " becomes "你好, 世界".
      if (!out.empty() && !previousWhitespace) out += ' ';
      previousWhitespace = true;
      continue;
    }
    previousWhitespace = false;
    const auto found = replacements.find(character);
    out += found != replacements.end() ? found->second : character;
  }
  return TtsTextCharacters::trimWhitespaceAndNewlines(out);
}

MandarinG2P::SegmentResult MandarinG2P::segment(const std::vector<std::string>& chars) const {
  SegmentResult result;
  std::string literal;
  std::vector<std::string> run;
  std::size_t runStart = 0;
  const int window = std::max(dict_->maxPhraseCharCount(), 2);

  const auto flushLiteral = [&] {
    if (!literal.empty()) result.segments.emplace_back(Literal{literal});
    literal.clear();
  };
  // When both buffers hold something, the literal came first in the text, because an ASCII
  // character flushes the run before it is stored. So the literal goes out before the run.
  const auto flushRun = [&] {
    if (run.empty()) return;
    flushLiteral();
    std::vector<std::string> words;
    if (jiebaHmm_) {
      words = jiebaHmm_->segment(joinRange(run, 0, run.size()));
    } else {
      // Without a segmenter each character counts as a word and gets its single reading.
      words = run;
    }
    std::size_t offset = 0;
    for (const std::string& word : words) {
      const std::vector<std::string> wordChars = platform::unicode::graphemeClusters(word);
      const auto phrase = wordChars.size() >= 2 ? dict_->phrases().find(word) : dict_->phrases().end();
      if (phrase != dict_->phrases().end()) {
        result.segments.emplace_back(Pinyin{phrase->second, static_cast<int>(wordChars.size())});
      } else {
        for (std::size_t i = 0; i < wordChars.size(); ++i) {
          const auto single = dict_->singles().find(TtsTextCharacters::firstScalar(wordChars[i]));
          if (single == dict_->singles().end() || single->second.empty()) {
            result.segments.emplace_back(Literal{wordChars[i]});
            continue;
          }
          // The index is taken before the segment is appended, so it names the one added just
          // below. The character position counts from the start of the whole text: with a run
          // starting at 3, a two-character word before this one and i = 1, it is 3 + 2 + 1 = 6.
          if (single->second.size() > 1)
            result.polyphoneTargets.push_back({result.segments.size(), runStart + offset + i});
          result.segments.emplace_back(Pinyin{{single->second.front()}, 1});
        }
      }
      offset += wordChars.size();
    }
    run.clear();
  };

  std::size_t i = 0;
  while (i < chars.size()) {
    const std::string& c = chars[i];
    const bool punctuation = MandarinBopomofoMap::allowedPunctuation().contains(c);
    if (punctuation || TtsTextCharacters::firstScalar(c) < 0x80) {
      flushRun();
      if (punctuation) {
        flushLiteral();
        result.segments.emplace_back(Punctuation{c});
      } else {
        literal += c;
      }
      ++i;
      continue;
    }
    if (const auto hit = customLexicon.longestMatch(chars, i)) {
      flushRun();
      flushLiteral();
      std::vector<MandarinSyllable> pending;
      std::string bopomofo;
      // Neighbouring tokens of one kind are grouped, and a change of kind empties the other buffer
      // first, so their order is kept. Two syllables followed by bopomofo give one Syllables
      // segment, then one Literal.
      for (const MandarinCustomLexicon::Token& token : *hit->second) {
        if (const auto* syllable = std::get_if<MandarinSyllable>(&token)) {
          if (!bopomofo.empty()) result.segments.emplace_back(Literal{bopomofo});
          bopomofo.clear();
          pending.push_back(*syllable);
        } else {
          if (!pending.empty()) result.segments.emplace_back(Syllables{pending});
          pending.clear();
          bopomofo += std::get<MandarinCustomLexicon::Bopomofo>(token).text;
        }
      }
      if (!pending.empty()) result.segments.emplace_back(Syllables{pending});
      if (!bopomofo.empty()) result.segments.emplace_back(Literal{bopomofo});
      i += static_cast<std::size_t>(hit->first);
      continue;
    }
    bool matched = false;
    if (chars.size() - i >= 2) {
      // Longest phrase first: with a window of 4 and 3 characters left, lengths 3 and 2 are tried.
      // A hit also ends the run collected so far, so the segmenter is not given the phrase's
      // characters.
      for (std::size_t length = std::min<std::size_t>(chars.size() - i, window); length >= 2; --length) {
        const auto phrase = dict_->phrases().find(joinRange(chars, i, length));
        if (phrase == dict_->phrases().end()) continue;
        flushRun();
        flushLiteral();
        result.segments.emplace_back(Pinyin{phrase->second, static_cast<int>(length)});
        i += length;
        matched = true;
        break;
      }
    }
    if (matched) continue;
    if (run.empty()) runStart = i;
    run.push_back(c);
    ++i;
  }
  flushRun();
  flushLiteral();
  return result;
}

std::string MandarinG2P::phonemize(std::string_view input) const {
  // Numbers go first, while full-width punctuation still differs from ASCII. "3，500" is read as 3
  // and 500 here; if the comma were already ",", it would match as the grouped number 3500.
  const std::string text = normalizeText(MandarinNumberNormalizer::normalize(input));
  if (text.empty()) throw MandarinInputError("(empty input)");
  const std::vector<std::string> chars = platform::unicode::graphemeClusters(text);
  SegmentResult result = segment(chars);

  if (g2pw_ && !result.polyphoneTargets.empty()) {
    std::vector<std::size_t> positions;
    for (const PolyphoneTarget& target : result.polyphoneTargets) positions.push_back(target.charPos);
    // The model only refines the result: each target segment already holds the dictionary's first
    // reading, which stays when the call throws or gives no answer for that character.
    try {
      const std::map<std::size_t, std::string> answers = g2pw_->disambiguate(chars, positions);
      for (const PolyphoneTarget& target : result.polyphoneTargets) {
        const auto answer = answers.find(target.charPos);
        if (answer == answers.end()) continue;
        const std::string digitForm = MandarinPolyphoneCatalog::toneDigitForm(answer->second);
        // The chosen reading stays a syllable when the dictionary spells it, so that erhua
        // and tone sandhi still see it; only a reading it lacks is passed through as text.
        std::optional<std::string> reading;
        const auto single = dict_->singles().find(TtsTextCharacters::firstScalar(chars[target.charPos]));
        if (single != dict_->singles().end())
          for (const std::string& candidate : single->second) {
            const MandarinSyllable syllable = MandarinPinyinNormalizer::normalize(candidate);
            // The dictionary has tone-marked pinyin and the model answers in bopomofo, so both are
            // compared as bopomofo with a tone digit. A candidate that cannot be encoded compares
            // unequal.
            if (MandarinBopomofoMap::encode(syllable.base, syllable.tone, false) == digitForm) {
              reading = candidate;
              break;
            }
          }
        if (reading)
          result.segments[target.segmentIdx] = Pinyin{{*reading}, 1};
        else
          result.segments[target.segmentIdx] = BopomofoOverride{digitForm};
      }
    } catch (const std::exception& error) {
      mandarinG2PLogger().warning(std::string("g2pW disambiguation failed (") + error.what() +
                                  ") \u2014 falling back to dict pick");
    }
  }

  std::string out;
  std::vector<MandarinSyllable> pending;
  // Syllables collect across segments, so erhua and sandhi reach over word borders; flushing
  // before text is added keeps the output in order.
  for (const Segment& segment : result.segments) {
    if (const auto* pinyin = std::get_if<Pinyin>(&segment)) {
      for (const std::string& reading : pinyin->readings)
        pending.push_back(MandarinPinyinNormalizer::normalize(reading));
    } else if (const auto* syllables = std::get_if<Syllables>(&segment)) {
      pending.insert(pending.end(), syllables->syllables.begin(), syllables->syllables.end());
    } else {
      flushPending(pending, out);
      std::visit(
          [&out](const auto& value) {
            // The visitor has to compile for all five alternatives, and Pinyin and Syllables have
            // no text member.
            if constexpr (requires { value.text; }) out += value.text;
          },
          segment);
    }
  }
  flushPending(pending, out);
  if (out.empty())
    throw MandarinInputError("Mandarin G2P produced no phonemes for input '" + std::string(input) + "'");
  return out;
}

}  // namespace rivulet
