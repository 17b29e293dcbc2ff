// Loading from a family's model folder: one model, the compiled "<name>.mlmodelc" when it is
// there, else "<name>.mlpackage" compiled for this load only; and the "vocab.json" of the
// families that take an array or an object of pieces. Stateless; thread-safe.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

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

// folder/vocab.json as an array or object of pieces. Throws ASRError(processingFailed) when
// it cannot be read or is "not an array or dict" of strings.
Vocabulary loadVocabulary(const std::filesystem::path& folder);

}  // namespace rivulet::FamilyModelFile
