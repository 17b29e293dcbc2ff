// The check the single-input families share: a stage whose model.json declares inputs it
// is not given is refused at loading, in one short line that names the stage.
#pragma once

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>

namespace rivulet::testing {

// A stage's model name and the one input its family feeds it.
struct FedStage {
  const char* stage;
  const char* fed;
};

// For each stage and each of testing_support::hostileInputNames(fed): `writeSet` writes a
// good set into a fresh folder below `directory`, the stage's model.json then declares the
// hostile names, and `load` of that folder must throw platform::ModelError(invalidDescription)
// in one line under 300 bytes holding "the <family> model <stage>".
void expectHostileInputsRefused(const std::filesystem::path& directory,
                                std::initializer_list<FedStage> stages, const std::string& family,
                                const std::function<void(const std::filesystem::path&)>& writeSet,
                                const std::function<void(const std::filesystem::path&)>& load);

}  // namespace rivulet::testing
