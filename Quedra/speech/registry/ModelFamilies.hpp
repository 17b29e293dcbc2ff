// The one list of the model families the application loads, and the family a model id
// belongs to. It sits above the family folders so that they include only the shared
// speech headers. Immutable; thread-safe.
#pragma once

#include <span>
#include <string>

namespace quedra {

class ModelFamily;

namespace ModelFamilies {

// Every registered family, in the order ids are matched.
std::span<const ModelFamily* const> all();

// The first family that serves `model`. Every id has one: the last family takes any id.
const ModelFamily& forModel(const std::string& model);

}  // namespace ModelFamilies
}  // namespace quedra
