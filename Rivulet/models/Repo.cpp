/*
 * Keeps the facts of the listed hub repositories in one compile-time table and answers questions
 * about a Repo from it. The numeric value of a Repo::Case is its row number, so the enum and the
 * table depend on each other's order. The accessors reach their row through entry(), which also
 * serves a repository carrying an Entry of its own. An empty folder or remote path is worked out
 * from the repository id on each call, while an empty sub-path means there is none.
 */
#include "Rivulet/models/Repo.hpp"

#include <array>
#include <utility>

#include "platform/contract/ConverterContract.hpp"

namespace rivulet {
namespace {

// name() cuts this prefix off by length, 12 characters, without comparing it, so an Entry outside
// the table needs an id that starts with it too.
constexpr std::string_view kOrganisation = "RivuletLabs/";

using Entry = Repo::Entry;

// Rows stand in the order of Repo::Case; moving one without the enum gives a case another
// repository's facts. The size is written out, so a missing row would still compile, as an entry
// of empty strings at the end. Ids that go on past the repository name store a remote path,
// because a derived one would keep the extra part, such as "/160ms".
constexpr std::array<Entry, 39> kEntries = {{
    {"RivuletLabs/silero-vad-coreml", "", "", ""},
    {"RivuletLabs/parakeet-tdt-0.6b-v3-coreml", "", "", ""},
    {"RivuletLabs/parakeet-tdt-0.6b-v2-coreml", "", "", ""},
    {"RivuletLabs/parakeet-ctc-110m-coreml", "parakeet-ctc-110m-coreml",
     "RivuletLabs/parakeet-ctc-110m-coreml", ""},
    {"RivuletLabs/parakeet-ctc-0.6b-coreml", "parakeet-ctc-0.6b-coreml",
     "RivuletLabs/parakeet-ctc-0.6b-coreml", ""},
    {"RivuletLabs/sensevoice-small-coreml", "", "", ""},
    {"RivuletLabs/campplus-coreml", "", "", ""},
    {"RivuletLabs/fsmn-vad-coreml", "", "", ""},
    {"RivuletLabs/paraformer-large-zh-coreml", "", "", ""},
    {"RivuletLabs/parakeet-0.6b-ja-coreml", "parakeet-ja", "", ""},
    {"RivuletLabs/parakeet-realtime-eou-120m-coreml/160ms", "parakeet-eou-streaming/160ms",
     "RivuletLabs/parakeet-realtime-eou-120m-coreml", "160ms"},
    {"RivuletLabs/parakeet-realtime-eou-120m-coreml/320ms", "parakeet-eou-streaming/320ms",
     "RivuletLabs/parakeet-realtime-eou-120m-coreml", "320ms"},
    {"RivuletLabs/parakeet-realtime-eou-120m-coreml/1280ms", "parakeet-eou-streaming/1280ms",
     "RivuletLabs/parakeet-realtime-eou-120m-coreml", "1280ms"},
    {"RivuletLabs/nemotron-speech-streaming-en-0.6b-coreml/2240ms", "nemotron-streaming/2240ms",
     "RivuletLabs/nemotron-speech-streaming-en-0.6b-coreml", "nemotron_coreml_2240ms"},
    {"RivuletLabs/nemotron-speech-streaming-en-0.6b-coreml/1120ms", "nemotron-streaming/1120ms",
     "RivuletLabs/nemotron-speech-streaming-en-0.6b-coreml", "nemotron_coreml_1120ms"},
    {"RivuletLabs/nemotron-speech-streaming-en-0.6b-coreml/560ms", "nemotron-streaming/560ms",
     "RivuletLabs/nemotron-speech-streaming-en-0.6b-coreml", "nemotron_coreml_560ms"},
    {"RivuletLabs/parakeet-unified-en-0.6b-coreml", "", "", ""},
    {"RivuletLabs/Nemotron-3.5-ASR-Streaming-Multilingual-0.6b-CoreML", "nemotron-multilingual",
     "RivuletLabs/Nemotron-3.5-ASR-Streaming-Multilingual-0.6b-CoreML", ""},
    {"RivuletLabs/speaker-diarization-coreml", "", "", ""},
    {"RivuletLabs/kokoro-82m-coreml", "kokoro", "", ""},
    {"RivuletLabs/kokoro-82m-coreml/ANE", "kokoro-82m-coreml/ANE", "RivuletLabs/kokoro-82m-coreml", "ANE"},
    {"RivuletLabs/kokoro-82m-coreml/ANE-zh", "kokoro-82m-coreml/ANE-zh", "RivuletLabs/kokoro-82m-coreml",
     "ANE-zh"},
    {"RivuletLabs/kokoro-82m-coreml/ANE-ja", "kokoro-82m-coreml/ANE-ja", "RivuletLabs/kokoro-82m-coreml",
     "ANE-ja"},
    {"RivuletLabs/diar-streaming-sortformer-coreml", platform::contract::sortformer::folder,
     "RivuletLabs/diar-streaming-sortformer-coreml", ""},
    {"RivuletLabs/ls-eend-coreml/optimized/ami", "ls-eend/ami", "RivuletLabs/ls-eend-coreml",
     "optimized/ami"},
    {"RivuletLabs/ls-eend-coreml/optimized/ch", "ls-eend/ch", "RivuletLabs/ls-eend-coreml", "optimized/ch"},
    {"RivuletLabs/ls-eend-coreml/optimized/dih2", "ls-eend/dih2", "RivuletLabs/ls-eend-coreml",
     "optimized/dih2"},
    {"RivuletLabs/ls-eend-coreml/optimized/dih3", "ls-eend/dih3", "RivuletLabs/ls-eend-coreml",
     "optimized/dih3"},
    {"RivuletLabs/pocket-tts-coreml", "", "", ""},
    {"RivuletLabs/charsiu-g2p-byt5-coreml", "", "", ""},
    {"RivuletLabs/parakeet-tdt-ctc-110m-coreml", "parakeet-tdt-ctc-110m",
     "RivuletLabs/parakeet-tdt-ctc-110m-coreml", ""},
    {"RivuletLabs/cohere-transcribe-03-2026-coreml/q8", "cohere-transcribe/q8",
     "RivuletLabs/cohere-transcribe-03-2026-coreml", "q8"},
    {"RivuletLabs/canary-1b-v2-coreml", platform::contract::canary::folder, "", ""},
    {"RivuletLabs/StyleTTS-2-coreml/iteration_3/compiled", "styletts2", "RivuletLabs/StyleTTS-2-coreml",
     "iteration_3/compiled"},
    {"RivuletLabs/supertonic-3-coreml", "supertonic-3", "", ""},
    {"RivuletLabs/rerive-2z-coreml", "", "", ""},
    {"RivuletLabs/luxtts-coreml", "", "", ""},
    {"RivuletLabs/brindle-v2-coreml/micro", "brindle-v2-coreml/micro", "RivuletLabs/brindle-v2-coreml",
     "micro"},
    {"RivuletLabs/brindle-v2-coreml/nano", "brindle-v2-coreml/nano", "RivuletLabs/brindle-v2-coreml", "nano"},
}};

template <std::size_t... Index>
constexpr std::array<Repo, sizeof...(Index)> makeAllCases(std::index_sequence<Index...>) {
  // Casts 0 to 38 to cases in turn, so the list takes its length from the table.
  return {Repo(static_cast<Repo::Case>(Index))...};
}

constexpr auto kAllCases = makeAllCases(std::make_index_sequence<kEntries.size()>{});

// Removes each lower-case "-coreml", wherever it stands: "silero-vad-coreml" becomes "silero-vad",
// but "-CoreML" would stay.
std::string withoutCoremlSuffix(std::string_view name) {
  std::string out(name);
  // 7 is the length of "-coreml"; the search goes on from the cut, where the remaining text has
  // moved up.
  for (std::size_t at = out.find("-coreml"); at != std::string::npos; at = out.find("-coreml", at))
    out.erase(at, 7);
  return out;
}

}  // namespace

// The own entry must be tested first: such a Repo holds 0xFF as its value, far past the table's 39
// rows.
const Repo::Entry& Repo::entry() const { return own_ ? *own_ : kEntries[value_]; }

// A linear search over the listed cases, so the id of an Entry outside the table gives nullopt.
std::optional<Repo> Repo::fromRawValue(std::string_view rawValue) {
  for (Repo repo : kAllCases) {
    if (repo.entry().rawValue == rawValue) return repo;
  }
  return std::nullopt;
}

// The span views a constant with static storage, so it stays valid for the whole run.
std::span<const Repo> Repo::allCases() { return kAllCases; }

std::string_view Repo::rawValue() const { return entry().rawValue; }

std::string_view Repo::name() const { return rawValue().substr(kOrganisation.size()); }

std::string Repo::folderName() const {
  const auto& stored = entry().folderName;
  // A stored folder is returned untouched and may keep its "-coreml", as "kokoro-82m-coreml/ANE"
  // does; only a derived one loses it.
  return stored.empty() ? withoutCoremlSuffix(name()) : std::string(stored);
}

std::string Repo::remotePath() const {
  const auto& stored = entry().remotePath;
  return stored.empty() ? std::string(kOrganisation) + std::string(name()) : std::string(stored);
}

std::optional<std::string> Repo::subPath() const {
  const auto& stored = entry().subPath;
  // Turns the table's empty string into nullopt, so callers never receive an empty folder name.
  if (stored.empty()) return std::nullopt;
  return std::string(stored);
}

}  // namespace rivulet
