#include "Rivulet/text/LinkGrammarTagger.hpp"

#include <link-grammar/link-includes.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Log.hpp"
#include "platform/core/Mutex.hpp"
#include "platform/core/ThreadAnnotations.hpp"

namespace rivulet {
namespace {

// A few words on each side of the asked word are enough to tell its class, and keep the
// parse fast: whole paragraphs take link-grammar seconds and often fail altogether.
constexpr std::size_t kContextWords = 5;
// Parses that leave more words unlinked than this say little and cost much: they count as
// no parse at all.
constexpr int kMaxUnlinkedWords = 3;

bool isSentenceEnd(char c) { return c == '.' || c == '!' || c == '?' || c == ';' || c == '\n' || c == '\r'; }

// The part of `text` that the parse looks at: the sentence holding the word at `offset`,
// cut to kContextWords words on each side of it. Only those words are read, so a long text
// without sentence ends costs no more per word than a short one.
std::pair<std::size_t, std::size_t> window(std::string_view text, std::size_t offset) {
  // Words are split at spaces; a sentence ends before the word and after the word's own end.
  std::size_t first = offset;
  while (first > 0 && text[first - 1] != ' ' && !isSentenceEnd(text[first - 1])) --first;
  for (std::size_t words = 0, at = first; words < kContextWords; ++words) {
    while (at > 0 && text[at - 1] == ' ') --at;
    if (at == 0 || isSentenceEnd(text[at - 1])) break;
    while (at > 0 && text[at - 1] != ' ' && !isSentenceEnd(text[at - 1])) --at;
    first = at;
  }
  std::size_t last = offset;
  while (last < text.size() && text[last] != ' ') ++last;  // the word itself may end with a mark
  for (std::size_t words = 0, at = last; words < kContextWords; ++words) {
    while (at < text.size() && text[at] == ' ') ++at;
    if (at == text.size() || isSentenceEnd(text[at])) break;
    while (at < text.size() && text[at] != ' ' && !isSentenceEnd(text[at])) ++at;
    last = at;
  }
  return {first, last};
}

enum class WordClass { none, noun, other };

// The class a linked word was parsed as, from the subscript of its dictionary entry
// ("period.n-u", "dash.v", "remarkable.a", "wrong.e"); unlinked words come bracketed
// ("[comma]") and words the dictionary does not know carry "[?]" ("com[?].n").
WordClass classOf(std::string_view word) {
  if (word.empty() || word.front() == '[' || word.find("[?]") != std::string_view::npos)
    return WordClass::none;
  const auto dot = word.rfind('.');
  if (dot == std::string_view::npos) return WordClass::none;
  std::string_view subscript = word.substr(dot + 1);
  subscript = subscript.substr(0, subscript.find('-'));
  // n, s and u are nouns (any, singular, unit), g gerunds; v verbs; a adjectives; e adverbs.
  if (subscript == "n" || subscript == "s" || subscript == "u" || subscript == "g") return WordClass::noun;
  if (subscript == "v" || subscript == "a" || subscript == "e") return WordClass::other;
  return WordClass::none;
}

// Whether the word after a noun makes the two a compound (*dot product*, *pipe character*):
// a noun the dictionary knows, plural ones included.
bool isKnownNoun(std::string_view word) {
  if (classOf(word) == WordClass::noun) return true;
  if (word.empty() || word.front() == '[' || word.find("[?]") != std::string_view::npos) return false;
  const auto dot = word.rfind('.');
  return dot != std::string_view::npos && word.substr(dot + 1).starts_with('p');
}

// The mark a spoken-punctuation word stands for, and whether it is written against the word
// before it and the word after it.
struct Mark {
  std::string_view word;
  std::string_view mark;
  bool joinsPrevious;
  bool joinsNext;
};

constexpr Mark kMarks[] = {
    {"period", ".", true, false}, {"colon", ":", true, false}, {"percent", "%", true, false},
    {"dot", ".", true, true},     {"slash", "/", true, true},  {"dash", "-", false, false},
    {"pipe", "|", false, false},  {"plus", "+", false, false}, {"hash", "#", false, false}};

const Mark* markFor(std::string_view word) {
  for (const auto& mark : kMarks) {
    if (word.size() == mark.word.size() &&
        std::equal(word.begin(), word.end(), mark.word.begin(),
                   [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; })) {
      return &mark;
    }
  }
  return nullptr;
}

// `text` with the word [start, end) written as its mark.
std::string withMark(std::string_view text, std::size_t start, std::size_t end, const Mark& mark) {
  std::string before(text.substr(0, start));
  std::string after(text.substr(end));
  if (mark.joinsPrevious) {
    while (!before.empty() && before.back() == ' ') before.pop_back();
  }
  if (mark.joinsNext) {
    while (!after.empty() && after.front() == ' ') after.erase(0, 1);
  }
  return before + std::string(mark.mark) + after;
}

// One parse: how many words it had to leave unlinked, and each word with its byte offset.
struct Parse {
  int nulls = 0;
  std::vector<std::pair<std::size_t, std::string>> words;
};

void quiet(lg_errinfo*, void*) {}

}  // namespace

struct LinkGrammarTagger::Impl {
  platform::Mutex lock;
  bool loaded QUEDRA_GUARDED_BY(lock) = false;
  Dictionary dictionary QUEDRA_GUARDED_BY(lock) = nullptr;
  Parse_Options options QUEDRA_GUARDED_BY(lock) = nullptr;

  // Loads the dictionary once. Loading may switch the process's character locale to UTF-8,
  // which the rest of the program must not see, so the locale is put back afterwards.
  void load() QUEDRA_REQUIRES(lock) {
    if (loaded) return;
    loaded = true;
    lg_error_set_handler(quiet, nullptr);
    const char* current = std::setlocale(LC_ALL, nullptr);
    const std::string saved = current ? current : "C";
    dictionary = dictionary_create_lang("en");
    std::setlocale(LC_ALL, saved.c_str());
    if (!dictionary) {
      platform::Logger("com.rivuletlabs", "TextNormalizer")
          .error(
              "The English part-of-speech dictionary could not be loaded; punctuation words are not masked");
      return;
    }
    options = parse_options_create();
    parse_options_set_verbosity(options, 0);
    parse_options_set_linkage_limit(options, 1);
    parse_options_set_spell_guess(options, 0);
    parse_options_set_max_parse_time(options, 1);
  }

  // The best parse of `text`, allowing unlinked words only when no complete one exists;
  // nothing when there is no parse at all.
  std::optional<Parse> parse(const std::string& text) QUEDRA_REQUIRES(lock) {
    Sentence sentence = sentence_create(text.c_str(), dictionary);
    if (!sentence) return std::nullopt;
    parse_options_set_min_null_count(options, 0);
    parse_options_set_max_null_count(options, 0);
    int found = sentence_parse(sentence, options);
    if (found == 0) {
      // Dictated text is often not one grammatical sentence: let words stay unlinked.
      parse_options_set_min_null_count(options, 1);
      parse_options_set_max_null_count(
          options, std::min(kMaxUnlinkedWords, static_cast<int>(sentence_length(sentence))));
      found = sentence_parse(sentence, options);
    }
    std::optional<Parse> result;
    if (found > 0) {
      if (Linkage linkage = linkage_create(0, sentence, options)) {
        result.emplace();
        result->nulls = sentence_null_count(sentence);
        const auto count = static_cast<int>(linkage_get_num_words(linkage));
        for (int w = 0; w < count; ++w) {
          const char* word = linkage_get_word(linkage, w);
          result->words.emplace_back(static_cast<std::size_t>(linkage_get_word_byte_start(linkage, w)),
                                     word ? word : "");
        }
        linkage_delete(linkage);
      }
    }
    sentence_delete(sentence);
    return result;
  }

  // Every spoken-punctuation word is a noun to the dictionary, so a noun reading counts only
  // where the sentence reads better with the word than with its mark (*the period of growth*
  // but not *I am done period* or *example dot com*), or, when both read alike, where the
  // next word is a noun it forms a compound with (*the dot product*).
  bool classify(std::string_view window, std::size_t offset) QUEDRA_REQUIRES(lock) {
    const auto parsed = parse(std::string(window));
    if (!parsed) return false;
    std::size_t index = parsed->words.size();
    for (std::size_t i = 0; i < parsed->words.size(); ++i) {
      if (parsed->words[i].first == offset) index = i;
    }
    if (index == parsed->words.size()) return false;
    const std::string& word = parsed->words[index].second;
    const WordClass wordClass = classOf(word);
    if (wordClass != WordClass::noun) return wordClass == WordClass::other;

    std::size_t end = offset;
    while (end < window.size() && window[end] != ' ') ++end;
    const Mark* mark = markFor(window.substr(offset, end - offset));
    if (!mark) return true;
    const auto marked = parse(withMark(window, offset, end, *mark));
    const int markNulls = marked ? marked->nulls : std::numeric_limits<int>::max();
    if (parsed->nulls != markNulls) return parsed->nulls < markNulls;
    return index + 1 < parsed->words.size() && isKnownNoun(parsed->words[index + 1].second);
  }

  ~Impl() {
    if (options) parse_options_delete(options);
    if (dictionary) dictionary_delete(dictionary);
  }
};

LinkGrammarTagger::LinkGrammarTagger() : impl_(std::make_unique<Impl>()) {}

LinkGrammarTagger::~LinkGrammarTagger() = default;

bool LinkGrammarTagger::isContentWord(std::string_view text, std::size_t offset) const {
  if (offset >= text.size()) return false;
  const auto [begin, end] = window(text, offset);
  platform::MutexLock guard(impl_->lock);
  impl_->load();
  if (!impl_->dictionary) return false;
  lg_error_set_handler(quiet, nullptr);
  return impl_->classify(text.substr(begin, end - begin), offset - begin);
}

}  // namespace rivulet
