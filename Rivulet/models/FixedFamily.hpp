// A family whose folders must hold one fixed set of names whatever the variant: its
// repositories and those names, declared once as a constant beside the family's name
// constants (`inline constexpr FixedFamily family{{Repo::vad}, {sileroVadFile}};`). Its set
// and its part of the required-names lookup are made from that constant alone.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "Rivulet/models/FamilyNames.hpp"
#include "Rivulet/models/ModelNameSet.hpp"
#include "Rivulet/models/Repo.hpp"

namespace rivulet {

template <std::size_t RepoCount, std::size_t NameCount>
struct FixedFamily {
  std::array<Repo, RepoCount> repos;
  std::array<std::string_view, NameCount> names;
};

template <std::size_t RepoCount, std::size_t NameCount>
FixedFamily(const Repo::Case (&)[RepoCount], const std::string_view (&)[NameCount])
    -> FixedFamily<RepoCount, NameCount>;
template <std::size_t RepoCount, std::size_t NameCount>
FixedFamily(const Repo (&)[RepoCount], const std::string_view (&)[NameCount])
    -> FixedFamily<RepoCount, NameCount>;

// The family's names as a set, built once, safely from any thread.
template <const auto& family>
const ModelNameSet& fixedNameSet() {
  static const ModelNameSet set(family.names.begin(), family.names.end());
  return set;
}

// The family's part of the required-names lookup: the same set for every repository.
template <const auto& family>
constexpr FamilyNames fixedFamilyNames() {
  return {family.repos,
          [](Repo, const std::optional<std::string>&) -> ModelNameSet { return fixedNameSet<family>(); }};
}

}  // namespace rivulet
