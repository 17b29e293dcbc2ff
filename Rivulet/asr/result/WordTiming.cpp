#include "Rivulet/asr/result/WordTiming.hpp"

#include "Rivulet/core/JsonFields.hpp"
#include "Rivulet/core/TextTrim.hpp"

namespace rivulet {
namespace {

constexpr std::string_view kWordBoundary = "\u2581";

// The length in bytes of the word mark that opens `piece`, or 0.
std::size_t leadingMarkLength(const std::string& piece) {
  if (piece.starts_with(kWordBoundary)) return kWordBoundary.size();
  if (piece.starts_with(' ')) return 1;
  return 0;
}

}  // namespace

void to_json(nlohmann::ordered_json& json, const WordTiming& timing) {
  json = nlohmann::ordered_json::object();
  json["word"] = timing.word;
  json["startTime"] = timing.startTime;
  json["endTime"] = timing.endTime;
}

void from_json(const nlohmann::ordered_json& json, WordTiming& timing) {
  timing.word = detail::readString(json, "word");
  timing.startTime = detail::readNumber(json, "startTime");
  timing.endTime = detail::readNumber(json, "endTime");
}

std::vector<WordTiming> buildWordTimings(const std::vector<TokenTiming>& tokenTimings) {
  std::vector<WordTiming> words;
  std::string current;
  double start = 0;
  double end = 0;
  auto emit = [&] {
    if (current.empty()) return;
    std::string word = detail::trimSpacesAndTabs(current);
    if (!word.empty()) words.push_back({std::move(word), start, end});
  };
  for (const TokenTiming& timing : tokenTimings) {
    const std::string& piece = timing.token;
    if (piece.empty() || piece == "<blank>" || piece == "<pad>") continue;
    const std::size_t mark = leadingMarkLength(piece);
    if (mark == 0 && !current.empty()) {
      current += piece;
      end = timing.endTime;
      continue;
    }
    emit();
    current = piece.substr(mark);
    start = timing.startTime;
    end = timing.endTime;
  }
  emit();
  return words;
}

}  // namespace rivulet
