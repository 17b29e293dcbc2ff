/*
 * Finds and opens the models and vocabulary in a family's folder. Loading prefers the compiled
 * form and compiles the package only when that is absent; a separate check then compares the
 * model's declared inputs with the names the caller will feed. The single-input template in the
 * header chains these steps: existence, load, input check.
 */
#include "Rivulet/asr/FamilyModelFile.hpp"

#include <algorithm>

#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/asr/PieceVocabularyFile.hpp"
#include "platform/core/Error.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/QuotedText.hpp"
#include "platform/ml/ModelError.hpp"
#include "platform/ml/TemporaryCompiledModel.hpp"

namespace rivulet::FamilyModelFile {

bool exists(const std::filesystem::path& folder, const std::string& baseName) {
  // The error_code overloads don't throw, so a path that can't be examined counts as absent. The
  // value itself is not read.
  std::error_code error;
  return std::filesystem::exists(folder / (baseName + ".mlmodelc"), error) ||
         std::filesystem::exists(folder / (baseName + ".mlpackage"), error);
}

void requireInputs(const platform::Model& model, std::span<const std::string_view> fed,
                   const std::string& family, const std::string& baseName) {
  // Both checks report through this helper, which always throws, so the first mismatch ends the
  // function.
  const auto refuse = [&](const std::string& why) {
    throw platform::ModelError(platform::ModelError::Kind::invalidDescription,
                               "Invalid model description: the " + family + " model " + baseName + " " + why);
  };
  const auto& declared = model.modelDescription().inputs;
  // The comparison runs both ways. With fed names a and b, a model declaring a, b and c fails in
  // this loop, and one declaring only a fails in the next.
  for (const auto& input : declared) {
    if (std::find(fed.begin(), fed.end(), input.name) == fed.end())
      refuse("declares the input " + platform::quotedText(input.name) + ", which " + family +
             " does not give");
  }
  for (const std::string_view name : fed) {
    if (!model.modelDescription().input(name))
      refuse("does not declare the input " + platform::quotedText(name) + " that " + family + " gives");
  }
}

std::shared_ptr<platform::Model> load(const std::filesystem::path& folder, const std::string& baseName,
                                      const platform::ModelConfiguration& configuration,
                                      const std::string& family, const FolderModelLoader& loader) {
  std::error_code error;
  const std::filesystem::path compiled = folder / (baseName + ".mlmodelc");
  // A compiled folder that exists but fails to load is not retried from the package; the loader's
  // error reaches the caller.
  if (std::filesystem::exists(compiled, error)) return loader(compiled, configuration);
  const std::filesystem::path package = folder / (baseName + ".mlpackage");
  if (!std::filesystem::exists(package, error))
    throw ASRError::processingFailed(family + " model not found: " + baseName);
  // The loaded model lives in memory; the compiled copy is not kept.
  const platform::TemporaryCompiledModel fresh(package);
  // The loader runs while the temporary compiled model is still in scope, so it must be done with
  // that path when it returns.
  return loader(fresh.path(), configuration);
}

Vocabulary loadVocabulary(const std::filesystem::path& folder) {
  const std::filesystem::path path = folder / "vocab.json";
  // A read error leaves through the handler as an ASRError carrying the system's reason; the check
  // below covers a read that yields no text without one.
  const std::optional<std::string> text =
      platform::files::readOr(path, [&](const platform::PosixError& error) {
        throw ASRError::processingFailed("Failed to read " + path.string() + ": " + error.what());
      });
  if (!text) throw ASRError::processingFailed("Failed to read " + path.string());
  auto vocabulary = PieceVocabularyFile::parse(*text, true);
  if (!vocabulary) throw ASRError::processingFailed("Failed to parse vocab.json (expected array or dict)");
  // Moves the parsed vocabulary out of the optional rather than copying it.
  return std::move(*vocabulary);
}

}  // namespace rivulet::FamilyModelFile
