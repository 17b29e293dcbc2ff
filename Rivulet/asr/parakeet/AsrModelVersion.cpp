/*
 * Maps a version, and where it matters the encoder precision, to numbers, a repository and file
 * names. Folder name and required models both build on repository(), so that choice is made in one
 * place. The switches name every enumerator and have no default, which lets a compiler warn when a
 * version is added; the returns after them serve only values outside the enumerators.
 */
#include "Rivulet/asr/parakeet/AsrModelVersion.hpp"

#include "Rivulet/models/ModelNames.hpp"
#include "platform/contract/ConverterContract.hpp"

namespace rivulet::asr_model_version {

namespace ASR = ModelNames::ASR;
namespace TDTJa = ModelNames::TDTJa;

std::string_view caseName(AsrModelVersion version) {
  switch (version) {
    case AsrModelVersion::v2:
      return "v2";
    case AsrModelVersion::v3:
      return "v3";
    case AsrModelVersion::tdtCtc110m:
      return "tdtCtc110m";
    case AsrModelVersion::tdtJa:
      return "tdtJa";
  }
  return "v3";
}

// tdtDecodeWithTimings writes this over the configured blank id, so the number must match the
// loaded joint model.
std::int64_t blankId(AsrModelVersion version) {
  switch (version) {
    case AsrModelVersion::v3:
      return 8192;
    case AsrModelVersion::tdtJa:
      return 3072;
    case AsrModelVersion::v2:
    case AsrModelVersion::tdtCtc110m:
      return 1024;
  }
  return 8192;
}

std::int64_t decoderLayers(AsrModelVersion version) { return version == AsrModelVersion::tdtCtc110m ? 1 : 2; }

// Also replaces the configured value before decoding, and so must match the width of the encoder's
// output.
std::int64_t encoderHiddenSize(AsrModelVersion version) {
  return version == AsrModelVersion::tdtCtc110m ? 512 : 1024;
}

// Must agree with encoderFile: AsrModels::load dereferences that file name whenever this is false.
bool hasFusedEncoder(AsrModelVersion version) { return version == AsrModelVersion::tdtCtc110m; }

Repo repository(AsrModelVersion version) {
  switch (version) {
    case AsrModelVersion::v2:
      return Repo::parakeetV2;
    case AsrModelVersion::v3:
      return Repo::parakeetV3;
    case AsrModelVersion::tdtCtc110m:
      return Repo::parakeetTdtCtc110m;
    case AsrModelVersion::tdtJa:
      return Repo::parakeetJa;
  }
  return Repo::parakeetV3;
}

// A float32 set gets the repository's folder name plus the suffix; any other precision gets the
// name alone.
std::string folderName(AsrModelVersion version, ParakeetEncoderPrecision precision) {
  std::string name = repository(version).folderName();
  if (precision == ParakeetEncoderPrecision::float32)
    name += platform::contract::parakeet::float32FolderSuffix;
  return name;
}

std::string preprocessorFile(AsrModelVersion version) {
  return std::string(version == AsrModelVersion::tdtJa ? TDTJa::preprocessorFile : ASR::preprocessorFile);
}

std::string decoderFile(AsrModelVersion version) {
  return std::string(version == AsrModelVersion::tdtJa ? TDTJa::decoderFile : ASR::decoderFile);
}

// v3 has a joint file of its own, while v2 and tdtCtc110m share one name and are told apart by
// their folders.
std::string jointFile(AsrModelVersion version) {
  switch (version) {
    case AsrModelVersion::v3:
      return std::string(ASR::jointV3File);
    case AsrModelVersion::tdtJa:
      return std::string(TDTJa::jointFile);
    case AsrModelVersion::v2:
    case AsrModelVersion::tdtCtc110m:
      return std::string(ASR::jointFile);
  }
  return std::string(ASR::jointFile);
}

std::string vocabularyFile(AsrModelVersion version) {
  return std::string(version == AsrModelVersion::tdtJa ? TDTJa::vocabularyFile : ASR::vocabularyFile);
}

// Precision changes the name for v3 only. nullopt means there is no encoder to load, not that one
// is missing.
std::optional<std::string> encoderFile(AsrModelVersion version, ParakeetEncoderPrecision precision) {
  switch (version) {
    case AsrModelVersion::v3:
      return std::string(encoderFileName(precision));
    case AsrModelVersion::tdtCtc110m:
      return std::nullopt;
    case AsrModelVersion::v2:
      return std::string(ASR::encoderFile);
    case AsrModelVersion::tdtJa:
      return std::string(TDTJa::encoderFile);
  }
  return std::nullopt;
}

// For versions other than v3 the precision is dropped, so requiredModelNames gives them the same
// set for either precision.
std::optional<std::string> hubVariant(AsrModelVersion version, ParakeetEncoderPrecision precision) {
  if (version != AsrModelVersion::v3) return std::nullopt;
  return std::string(rawValue(precision));
}

ModelNameSet requiredModelNames(AsrModelVersion version, ParakeetEncoderPrecision precision) {
  return ModelNames::getRequiredModelNames(repository(version), hubVariant(version, precision));
}

}  // namespace rivulet::asr_model_version
