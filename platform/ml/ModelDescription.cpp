/*
 * Turns the text of a model.json into a checked ModelDescription and back. parse sends the three
 * feature lists through parseFeatures, which differs between them only in whether the list may be
 * absent and whether its shapes must be fixed. Whatever is wrong ends in invalid(), so callers see
 * a single error kind. toJson writes what parse accepts, under the same keys.
 */
#include "platform/ml/ModelDescription.hpp"

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/contract/ConverterContract.hpp"
#include "platform/core/BoundedJson.hpp"
#include "platform/core/Error.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/QuotedText.hpp"
#include "platform/ml/ModelError.hpp"

namespace platform {
namespace {

using Json = nlohmann::ordered_json;

// The keys the converter writes (see tools/model_convert/contract.json).
const std::string kName(contract::compiledModel::nameKey);
const std::string kType(contract::compiledModel::typeKey);
const std::string kShape(contract::compiledModel::shapeKey);
const std::string kInputs(contract::compiledModel::inputsKey);
const std::string kOutputs(contract::compiledModel::outputsKey);
const std::string kMetadata(contract::compiledModel::metadataKey);

// A declared dimension is at most this: far above any real model's, and small enough that
// a few of them multiplied stay countable.
constexpr std::int64_t kMaxDimension = std::int64_t{1} << 32;
// A fixed shape's elements, each up to 8 bytes, must be addressable.
constexpr std::int64_t kMaxElements = std::numeric_limits<std::int64_t>::max() / 8;
// A model.json's bytes are at most this: far above any converted model's, whose metadata
// holds a few values, and small enough to read whole.
constexpr std::size_t kMaxDescriptionBytes = std::size_t{64} << 20;

[[noreturn]] void invalid(const std::string& why) {
  throw ModelError(ModelError::Kind::invalidDescription, "Invalid model description: " + why);
}

// An absent list is an error only when `required`; otherwise it reads as empty. `fixedShape`
// refuses -1 dimensions, since a state's buffer is made before there is an input to take a size
// from.
std::vector<FeatureDescription> parseFeatures(const Json& root, const char* key, bool required,
                                              bool fixedShape) {
  std::vector<FeatureDescription> features;
  if (!root.contains(key)) {
    if (required) invalid(std::string("\"") + key + "\" is missing");
    return features;
  }
  const Json& list = root.at(key);
  if (!list.is_array()) invalid(std::string("\"") + key + "\" is not a list");
  std::set<std::string> names;
  for (const Json& entry : list) {
    // The order matters: each key is looked up only after the entry is known to be an object that
    // contains it, because reading an absent key of a const JSON object is undefined.
    if (!entry.is_object() || !entry.contains(kName) || !entry[kName].is_string() || !entry.contains(kType) ||
        !entry[kType].is_string() || !entry.contains(kShape) || !entry[kShape].is_array()) {
      invalid(std::string("an entry of \"") + key + "\" needs a name, a type and a shape");
    }
    FeatureDescription feature;
    feature.name = entry[kName].get<std::string>();
    const std::string quoted = quotedText(feature.name);
    // The set covers one list, so an input and an output may share a name.
    if (!names.insert(feature.name).second) invalid(quoted + " is declared twice");
    const auto type = dataTypeNamed(entry[kType].get<std::string>());
    if (!type) invalid(quoted + " has the unknown type " + quotedText(entry[kType].get<std::string>()));
    feature.type = *type;
    // Flexible and zero dimensions are left out of this product, so [1, -1, 80] counts 80
    // elements: the least a call with a non-empty input would bring.
    std::int64_t elements = 1;
    for (const Json& dimension : entry[kShape]) {
      // An unsigned value past the signed range would wrap to a negative, "flexible" size.
      const bool outOfRange =
          dimension.is_number_unsigned() && dimension.get<std::uint64_t>() > std::uint64_t{INT64_MAX};
      // The type test comes first, so the numeric reads after it see integers only; 3.0 is a
      // floating-point number in JSON terms and is refused.
      if (!dimension.is_number_integer() || outOfRange || dimension.get<std::int64_t>() < -1 ||
          dimension.get<std::int64_t>() > kMaxDimension ||
          (fixedShape && dimension.get<std::int64_t>() < 0)) {
        invalid(quoted + " has an invalid dimension");
      }
      feature.shape.push_back(dimension.get<std::int64_t>());
      // The per-dimension bound alone is not enough: 4294967296 by 268435456 passes it twice, yet
      // makes 2^60 elements, one more than kMaxElements. The overflow test has to run before the
      // comparison, which would otherwise see a wrapped product.
      if (feature.shape.back() > 0 &&
          (__builtin_mul_overflow(elements, feature.shape.back(), &elements) || elements > kMaxElements)) {
        invalid(quoted + " has more elements than memory can address");
      }
    }
    features.push_back(std::move(feature));
  }
  return features;
}

Json featuresToJson(const std::vector<FeatureDescription>& features) {
  // Starts as an array so that an empty list is written as [] and not as null, which parseFeatures
  // would refuse.
  Json list = Json::array();
  for (const auto& feature : features) {
    list.push_back(
        {{kName, feature.name}, {kType, std::string(dataTypeName(feature.type))}, {kShape, feature.shape}});
  }
  return list;
}

// The pointer leads into the given vector, so it holds only until that vector changes or goes
// away. The search is linear; names are unique in a parsed list, so the first match is the only
// one there.
const FeatureDescription* find(const std::vector<FeatureDescription>& features, std::string_view name) {
  for (const auto& feature : features) {
    if (feature.name == name) return &feature;
  }
  return nullptr;
}

}  // namespace

// With the shape [1, -1], a candidate of [1, 16000] is accepted, while [2, 16000] fails on the
// fixed dimension and [16000] on the rank. The size given for a flexible dimension is not looked
// at.
bool FeatureDescription::accepts(const std::vector<std::int64_t>& candidate) const {
  if (candidate.size() != shape.size()) return false;
  for (std::size_t k = 0; k < shape.size(); ++k) {
    if (shape[k] != -1 && shape[k] != candidate[k]) return false;
  }
  return true;
}

const FeatureDescription* ModelDescription::input(std::string_view name) const { return find(inputs, name); }
const FeatureDescription* ModelDescription::output(std::string_view name) const {
  return find(outputs, name);
}
const FeatureDescription* ModelDescription::state(std::string_view name) const { return find(states, name); }

std::optional<std::string> ModelDescription::readFile(const std::filesystem::path& file) {
  try {
    // Only a PosixError is turned into a ModelError; any other exception passes through as it is.
    return files::read(file, kMaxDescriptionBytes);
  } catch (const PosixError& error) {
    invalid(quotedText(file.string()) + " cannot be read (" + error.what() + ")");
  }
}

ModelDescription ModelDescription::parse(std::string_view text) {
  Json root;
  try {
    root = parseBoundedJson<Json>(text);
  } catch (const std::exception& error) {
    // Syntax errors, numbers no double holds (1e400), and nesting too deep.
    invalid(std::string("not JSON (") + error.what() + ")");
  }
  if (!root.is_object()) invalid("not a JSON object");
  ModelDescription description;
  description.inputs = parseFeatures(root, kInputs.c_str(), true, false);
  description.outputs = parseFeatures(root, kOutputs.c_str(), true, false);
  // States may be absent, which is how a stateless model is described, but their dimensions must
  // be fixed.
  description.states = parseFeatures(root, "states", false, true);
  if (root.contains("functions")) {
    if (!root["functions"].is_array()) invalid("\"functions\" is not a list");
    for (const Json& name : root["functions"]) {
      if (!name.is_string() || name.get<std::string>().empty()) invalid("a function name is not a text");
      description.functions.push_back(name.get<std::string>());
    }
  }
  if (root.contains(kMetadata)) {
    if (!root[kMetadata].is_object()) invalid("\"metadata\" is not an object");
    for (const auto& [key, value] : root[kMetadata].items()) {
      if (!value.is_string()) invalid("metadata " + quotedText(key) + " is not a text");
      // The map sorts by key, so toJson may write the metadata in another order than the file had;
      // the descriptions still compare equal.
      description.metadata[key] = value.get<std::string>();
    }
  }
  return description;
}

std::string ModelDescription::toJson() const {
  Json root;
  root[kInputs] = featuresToJson(inputs);
  root[kOutputs] = featuresToJson(outputs);
  // The optional members are written only when they hold something, and parse reads an absent one
  // as empty, so the round trip keeps equality. Inputs and outputs are written even when empty,
  // because parse requires them.
  if (!states.empty()) root["states"] = featuresToJson(states);
  if (!functions.empty()) root["functions"] = functions;
  if (!metadata.empty()) root[kMetadata] = metadata;
  return root.dump(2) + "\n";
}

}  // namespace platform
