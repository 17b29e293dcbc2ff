// A set of model file names relative to a repository folder ("Encoder.mlmodelc",
// "voices/zf_001.bin"). Sorted, so that lists made from it come out in a stable order.
#pragma once

#include <initializer_list>
#include <set>
#include <string>
#include <string_view>

namespace rivulet {

using ModelNameSet = std::set<std::string>;

inline ModelNameSet makeNameSet(std::initializer_list<std::string_view> names) {
  ModelNameSet set;
  for (auto name : names) set.emplace(name);
  return set;
}

}  // namespace rivulet
