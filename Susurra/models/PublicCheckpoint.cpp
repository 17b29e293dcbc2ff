/*
 * Maps a catalogue model name to the public repository, weight precision and peak memory of its
 * conversion, and lists the file patterns of such a checkpoint. The lookup strips the folder
 * prefix and then compares whole names, so a near miss gives no checkpoint instead of a similar
 * one.
 */
#include "Susurra/models/PublicCheckpoint.hpp"

#include "platform/contract/ConverterContract.hpp"

namespace susurra {

namespace whisper = platform::contract::whisper;
namespace converter = platform::contract::converter;

std::optional<PublicCheckpoint> PublicCheckpoint::of(const std::string& model) {
  // The variants whose hub folder is named as the catalogue names them.
  static const char* const kSameName[] = {"tiny",     "tiny.en", "base",      "base.en",  "small",
                                          "small.en", "medium",  "medium.en", "large-v2", "large-v3"};
  const std::string prefix(whisper::folderPrefix);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  if (model.rfind(prefix, 0) != 0) return std::nullopt;
  const std::string variant = model.substr(prefix.size());
  // Plain "large" is not in the list, so "openai_whisper-large" ends at nullopt.
  for (const char* name : kSameName)
    if (variant == name)
      return PublicCheckpoint{"openai/whisper-" + variant, std::string(converter::float32Precision)};
  // The turbo release of large-v3, and its int8 form (quantizing holds both weights at once).
  if (variant == "large-v3-v20240930_turbo")
    return PublicCheckpoint{"openai/whisper-large-v3-turbo", std::string(converter::float32Precision), 3.8};
  // This compares the full folder name, prefix included, not the stripped variant.
  if (model == whisper::int8Folder)
    return PublicCheckpoint{"openai/whisper-large-v3-turbo", std::string(converter::int8Precision), 7.5};
  return std::nullopt;
}

const std::vector<std::string>& PublicCheckpoint::globs() {
  // Built on the first call and shared afterwards, so the returned reference stays valid.
  static const std::vector<std::string> files = [] {
    std::vector<std::string> names{std::string(whisper::checkpointConfig),
                                   std::string(whisper::checkpointWeights),
                                   std::string(whisper::checkpointWeightsIndex), "model-*-of-*.safetensors",
                                   std::string(whisper::tokenizer)};
    names.insert(names.end(), whisper::otherTokenizerFiles.begin(), whisper::otherTokenizerFiles.end());
    return names;
  }();
  return files;
}

}  // namespace susurra
