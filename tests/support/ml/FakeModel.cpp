/*
 * Scripts a model: each prediction runs the function given at construction and wraps the
 * dictionary it returns. A state from makeState is passed to that function as a pointer, so the
 * function works on the caller's own object. The stateless overload passes null instead.
 */
#include "tests/support/ml/FakeModel.hpp"

#include "platform/ml/ModelError.hpp"

namespace testing_support {

using platform::ModelError;

// emplace keeps the first array when two descriptions share a name.
FakeModelState::FakeModelState(const std::vector<platform::FeatureDescription>& states) {
  for (const auto& state : states) arrays_.emplace(state.name, platform::MultiArray(state.shape, state.type));
}

// Names come out in the map's sorted order, not the order of the description.
std::vector<std::string> FakeModelState::stateNames() const {
  std::vector<std::string> names;
  for (const auto& [name, array] : arrays_) names.push_back(name);
  return names;
}

platform::MultiArray FakeModelState::multiArray(const std::string& name) const {
  const auto found = arrays_.find(name);
  if (found == arrays_.end()) throw ModelError(ModelError::Kind::invalidInput, "No state named " + name);
  return found->second;
}

FakeModel::FakeModel(platform::ModelDescription description, Answer answer,
                     platform::ModelConfiguration configuration)
    : description_(std::move(description)),
      answer_(std::move(answer)),
      configuration_(std::move(configuration)) {}

// Counted before the function runs, so an answer that throws still counts.
platform::DictionaryFeatureProvider FakeModel::prediction(const platform::FeatureProvider& input) {
  ++predictions_;
  return platform::DictionaryFeatureProvider(answer_(input, nullptr));
}

platform::DictionaryFeatureProvider FakeModel::prediction(const platform::FeatureProvider& input,
                                                          platform::ModelState& state) {
  // Another model type's state gives null here and is refused before the count rises.
  auto* fakeState = dynamic_cast<FakeModelState*>(&state);
  if (!fakeState)
    throw ModelError(ModelError::Kind::invalidInput, "The state does not belong to this fake model");
  ++predictions_;
  return platform::DictionaryFeatureProvider(answer_(input, fakeState));
}

// A description without states throws rather than giving an empty state.
std::unique_ptr<platform::ModelState> FakeModel::makeState() {
  if (description_.states.empty())
    throw ModelError(ModelError::Kind::invalidInput, "The fake model has no state");
  return std::make_unique<FakeModelState>(description_.states);
}

}  // namespace testing_support
