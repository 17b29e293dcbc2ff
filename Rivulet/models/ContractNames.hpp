// Constants a table takes name by name from a namespace of the converter contract, where it
// knows them by the same names: `RIVULET_CONTRACT_NAMES(written, albert, tail);` declares the
// string views `albert` and `tail`; RIVULET_FEATURE_NAMES the same as feature names.
#pragma once

#include <string_view>

#include "Rivulet/models/ForEachName.hpp"

#define RIVULET_CONTRACT_NAMES(scope, ...) RIVULET_FOR_EACH_NAME(RIVULET_CONTRACT_NAME_OF, scope, __VA_ARGS__)
#define RIVULET_CONTRACT_NAME_OF(scope, name) inline constexpr std::string_view name = scope::name

// The contract's names are string literals, so their data is terminated; the feature maps
// take them as std::string, which a std::string_view does not become implicitly.
#define RIVULET_FEATURE_NAMES(scope, ...) RIVULET_FOR_EACH_NAME(RIVULET_FEATURE_NAME_OF, scope, __VA_ARGS__)
#define RIVULET_FEATURE_NAME_OF(scope, name) inline constexpr const char* name = scope::name.data()
