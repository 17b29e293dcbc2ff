/*
 * Maps each model version to its fixed numbers, file names and repository names, with no state of
 * its own. requiredModelNames builds the file list of a set from encoderFile, decoderFile and
 * jointFile, so a renamed file changes in one place. The switches have no default case; the return
 * after each one serves a value outside the enumerators. The functions written as a single
 * comparison give any new version the answer of their else branch, so check them by hand when the
 * enum grows.
 */
#include "Rivulet/AsrModelVersion.hpp"

namespace rivulet::asr_model_version {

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

std::int64_t encoderHiddenSize(AsrModelVersion version) {
  return version == AsrModelVersion::tdtCtc110m ? 512 : 1024;
}

// Must agree with encoderFile: AsrModels::load dereferences encoderFile's result whenever this
// returns false.
bool hasFusedEncoder(AsrModelVersion version) { return version == AsrModelVersion::tdtCtc110m; }

std::string decoderFile(AsrModelVersion version) {
  return version == AsrModelVersion::tdtJa ? "Decoderv2.mlmodelc" : "Decoder.mlmodelc";
}

std::string jointFile(AsrModelVersion version) {
  switch (version) {
    case AsrModelVersion::v3:
      return "JointDecisionv3.mlmodelc";
    case AsrModelVersion::tdtJa:
      return "Jointerv2.mlmodelc";
    case AsrModelVersion::v2:
    case AsrModelVersion::tdtCtc110m:
      return "JointDecision.mlmodelc";
  }
  return "JointDecision.mlmodelc";
}

std::string vocabularyFile(AsrModelVersion version) {
  return version == AsrModelVersion::tdtJa ? "vocab.json" : "parakeet_vocab.json";
}

// The precision picks the file only for v3. The empty result for tdtCtc110m tells callers to skip
// the encoder step, since its preprocessor already contains the encoder.
std::optional<std::string> encoderFile(AsrModelVersion version, ParakeetEncoderPrecision precision) {
  switch (version) {
    case AsrModelVersion::v3:
      return std::string(encoderFileName(precision));
    case AsrModelVersion::tdtCtc110m:
      return std::nullopt;
    case AsrModelVersion::v2:
    case AsrModelVersion::tdtJa:
      return "Encoder.mlmodelc";
  }
  return std::nullopt;
}

// For tdtJa this gives Preprocessor, Encoder, Decoderv2 and Jointerv2; for tdtCtc110m only
// Preprocessor, Decoder and JointDecision. The vocabulary file is not part of the list.
std::vector<std::string> requiredModelNames(AsrModelVersion version, ParakeetEncoderPrecision precision) {
  std::vector<std::string> names{"Preprocessor.mlmodelc"};
  if (const auto encoder = encoderFile(version, precision)) names.push_back(*encoder);
  names.push_back(decoderFile(version));
  names.push_back(jointFile(version));
  return names;
}

std::optional<std::string> hubVariant(AsrModelVersion version, ParakeetEncoderPrecision precision) {
  if (version != AsrModelVersion::v3) return std::nullopt;
  return std::string(rawValue(precision));
}

std::string_view repositoryName(AsrModelVersion version) {
  switch (version) {
    case AsrModelVersion::v2:
      return "parakeet-tdt-0.6b-v2-coreml";
    case AsrModelVersion::v3:
      return "parakeet-tdt-0.6b-v3-coreml";
    case AsrModelVersion::tdtCtc110m:
      return "parakeet-tdt-ctc-110m-coreml";
    case AsrModelVersion::tdtJa:
      return "parakeet-0.6b-ja-coreml";
  }
  return "parakeet-tdt-0.6b-v3-coreml";
}

// These names cannot be derived by cutting "-coreml" off the repository name: tdtJa's repository
// is "parakeet-0.6b-ja-coreml" but its folder is "parakeet-ja".
std::string_view repositoryFolderName(AsrModelVersion version) {
  switch (version) {
    case AsrModelVersion::v2:
      return "parakeet-tdt-0.6b-v2";
    case AsrModelVersion::v3:
      return "parakeet-tdt-0.6b-v3";
    case AsrModelVersion::tdtCtc110m:
      return "parakeet-tdt-ctc-110m";
    case AsrModelVersion::tdtJa:
      return "parakeet-ja";
  }
  return "parakeet-tdt-0.6b-v3";
}

}  // namespace rivulet::asr_model_version
