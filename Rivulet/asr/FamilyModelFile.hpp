// Loading from a family's model folder: one model, the compiled "<name>.mlmodelc" when it is
// there, else "<name>.mlpackage" compiled for this load only; and the "vocab.json" of the
// families that take an array or an object of pieces. Stateless; thread-safe.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "Rivulet/asr/Vocabulary.hpp"
#include "Rivulet/ml/FolderModelLoader.hpp"
#include "platform/ml/Model.hpp"

namespace rivulet::FamilyModelFile {

// Throws ASRError(processingFailed) "<family> model not found: <name>" when neither form is
// there; compile and load errors (platform::ModelError) pass through. `loader` opens the
// compiled folder (tests answer with scripted models).
std::shared_ptr<platform::Model> load(const std::filesystem::path& folder, const std::string& baseName,
                                      const platform::ModelConfiguration& configuration,
                                      const std::string& family,
                                      const FolderModelLoader& loader = platformModelLoader());

// Whether "<name>.mlmodelc" or "<name>.mlpackage" is in the folder: the families whose errors
// are not ASRError say which model is missing in their own before loading.
bool exists(const std::filesystem::path& folder, const std::string& baseName);

// One stage of a family whose errors are not ASRError, given only the input named `fed`:
// throws Error::modelNotFound("<family> <stage> <name>.mlmodelc (or .mlpackage) in <folder>")
// when neither form is there, then loads it and requires that input (see requireInputs).
template <typename Error>
std::shared_ptr<platform::Model> loadSingleInputStage(const std::filesystem::path& folder,
                                                      std::string_view name, const std::string& stage,
                                                      std::string_view fed, platform::ComputeUnits units,
                                                      const std::string& family);

// Throws platform::ModelError(invalidDescription) in one line unless the model declares as its
// inputs exactly `fed`, the names its family gives it: a model.json whose inputs are renamed
// (to a name of any length or bytes, quoted short), added or left out is refused at loading
// instead of failing, or quoting that name whole, at each call.
void requireInputs(const platform::Model& model, std::span<const std::string_view> fed,
                   const std::string& family, const std::string& baseName);
inline void requireInputs(const platform::Model& model, std::initializer_list<std::string_view> fed,
                          const std::string& family, const std::string& baseName) {
  requireInputs(model, std::span<const std::string_view>(fed.begin(), fed.size()), family, baseName);
}

// folder/vocab.json as an array or object of pieces. Throws ASRError(processingFailed) when
// it cannot be read or is "not an array or dict" of strings.
Vocabulary loadVocabulary(const std::filesystem::path& folder);

template <typename Error>
std::shared_ptr<platform::Model> loadSingleInputStage(const std::filesystem::path& folder,
                                                      std::string_view name, const std::string& stage,
                                                      std::string_view fed, platform::ComputeUnits units,
                                                      const std::string& family) {
  const std::string baseName(name);
  if (!exists(folder, baseName)) {
    throw Error::modelNotFound(family + " " + stage + " " + baseName + ".mlmodelc (or .mlpackage) in " +
                               folder.string());
  }
  auto model = load(folder, baseName, {.computeUnits = units}, family);
  requireInputs(*model, {fed}, family, baseName);
  return model;
}

}  // namespace rivulet::FamilyModelFile
