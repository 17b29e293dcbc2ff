// The closed list of model repositories the package fetches from the hub organisation
// "RivuletLabs": each with its repository id, its folder in the local models directory, the
// hub repository that is listed and downloaded, and an optional folder inside it. A family
// outside the package's list names its repository by an Entry of its own instead of a case.
// A plain value; every operation is a pure function, safe from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace rivulet {

class Repo {
 public:
  enum Case : std::uint8_t {
    vad,
    parakeetV3,
    parakeetV2,
    parakeetCtc110m,
    parakeetCtc06b,
    senseVoiceSmall,
    campPlus,
    fsmnVad,
    paraformerLargeZh,
    parakeetJa,
    parakeetEou160,
    parakeetEou320,
    parakeetEou1280,
    nemotronStreaming2240,
    nemotronStreaming1120,
    nemotronStreaming560,
    parakeetUnified,
    nemotronMultilingual,
    diarizer,
    kokoro,
    kokoroAne,
    kokoroAneZh,
    kokoroAneJa,
    sortformer,
    lseendAmi,
    lseendCallHome,
    lseendDihard2,
    lseendDihard3,
    reridaVor,
    multilingualG2p,
    parakeetTdtCtc110m,
    cohereTranscribeCoreml,
    canary1bV2,
    styletts2,
    supertonic3,
    neuTts,
    luxtts,
    brindleMicro,
    brindleNano,
  };

  // A repository's stored facts; an empty folder or remote path is derived from the name.
  struct Entry {
    std::string_view rawValue;  // "RivuletLabs/" + name
    std::string_view folderName;
    std::string_view remotePath;
    std::string_view subPath;
  };

  constexpr Repo(Case value) : value_(value) {}  // NOLINT: a case converts to its Repo
  // A repository outside the list; `entry` has static storage. It is none of allCases().
  explicit constexpr Repo(const Entry& entry) : value_(kOwnEntry), own_(&entry) {}

  // The case whose repository id is exactly `rawValue`.
  static std::optional<Repo> fromRawValue(std::string_view rawValue);
  // All 39 cases, from `vad` to `brindleNano`.
  static std::span<const Repo> allCases();

  // "RivuletLabs/" + name.
  std::string_view rawValue() const;
  // The repository id without "RivuletLabs/".
  std::string_view name() const;
  // The folder of the repository's files inside the models directory.
  std::string folderName() const;
  // The hub repository ("RivuletLabs/<repository>") that is listed and downloaded.
  std::string remotePath() const;
  // The folder inside the remote repository holding this case's files, if any.
  std::optional<std::string> subPath() const;

  // The case; for a repository of its own entry a value that is no case.
  Case value() const { return value_; }
  friend bool operator==(Repo, Repo) = default;

 private:
  static constexpr auto kOwnEntry = static_cast<Case>(0xFF);

  const Entry& entry() const;

  Case value_;
  const Entry* own_ = nullptr;
};

}  // namespace rivulet

template <>
struct std::hash<rivulet::Repo> {
  std::size_t operator()(rivulet::Repo repo) const noexcept {
    return std::hash<std::string_view>{}(repo.rawValue());
  }
};
