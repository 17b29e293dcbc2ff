#include "Rivulet/asr/FamilyModelFile.hpp"

#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/asr/PieceVocabularyFile.hpp"
#include "platform/core/Files.hpp"
#include "platform/ml/TemporaryCompiledModel.hpp"

namespace rivulet::FamilyModelFile {

std::shared_ptr<platform::Model> load(const std::filesystem::path& folder, const std::string& baseName,
                                      const platform::ModelConfiguration& configuration,
                                      const std::string& family, const FolderModelLoader& loader) {
  std::error_code error;
  const std::filesystem::path compiled = folder / (baseName + ".mlmodelc");
  if (std::filesystem::exists(compiled, error)) return loader(compiled, configuration);
  const std::filesystem::path package = folder / (baseName + ".mlpackage");
  if (!std::filesystem::exists(package, error))
    throw ASRError::processingFailed(family + " model not found: " + baseName);
  // The loaded model lives in memory; the compiled copy is not kept.
  const platform::TemporaryCompiledModel fresh(package);
  return loader(fresh.path(), configuration);
}

Vocabulary loadVocabulary(const std::filesystem::path& folder) {
  const std::filesystem::path path = folder / "vocab.json";
  const auto text = platform::files::read(path);
  if (!text) throw ASRError::processingFailed("Failed to read " + path.string());
  auto vocabulary = PieceVocabularyFile::parse(*text, true);
  if (!vocabulary) throw ASRError::processingFailed("Failed to parse vocab.json (expected array or dict)");
  return std::move(*vocabulary);
}

}  // namespace rivulet::FamilyModelFile
