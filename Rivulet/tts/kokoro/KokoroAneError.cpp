/*
 * Builds the engine's errors, with each factory pairing one kind with a finished English message.
 * The factories only return the value; throwing it is left to the caller. Names, paths and details
 * are inserted as given, without checks or shortening, so callers should pass text that is fit to
 * be shown.
 */
#include "Rivulet/tts/kokoro/KokoroAneError.hpp"

#include "Rivulet/tts/kokoro/KokoroAneConstants.hpp"

namespace rivulet {

KokoroAneError KokoroAneError::modelNotLoaded(const std::string& name) {
  // The braces call the private constructor implicitly; marking that constructor explicit would
  // stop these returns from compiling.
  return {Kind::modelNotLoaded, "KokoroAne model '" + name + "' not loaded. Call initialize() first."};
}

KokoroAneError KokoroAneError::downloadFailed(const std::string& detail) {
  return {Kind::downloadFailed, "KokoroAne download failed: " + detail};
}

KokoroAneError KokoroAneError::vocabMissing(const std::filesystem::path& file) {
  // The text says vocab.json whatever the path's last component is, so the two can differ if
  // another file is passed.
  return {Kind::vocabMissing, "KokoroAne vocab.json not found at " + file.string() + "."};
}

KokoroAneError KokoroAneError::vocabParseFailed(const std::filesystem::path& file,
                                                const std::string& detail) {
  // Separate from vocabMissing so that a handler can tell a file that is absent from one that is
  // there but can't be parsed.
  return {Kind::vocabParseFailed, "KokoroAne vocab.json at " + file.string() + " is malformed: " + detail};
}

KokoroAneError KokoroAneError::voicePackMissing(const std::filesystem::path& file) {
  return {Kind::voicePackMissing, "KokoroAne voice pack not found at " + file.string() + "."};
}

KokoroAneError KokoroAneError::invalidVoicePack(const std::string& detail) {
  return {Kind::invalidVoicePack, "KokoroAne voice pack is invalid: " + detail};
}

// The message always names the model's own limit, whatever limit the caller applied.
KokoroAneError KokoroAneError::phonemeSequenceTooLong(long long count) {
  // A count of 600 reads "has 600 characters (max 510)". The count is printed as given and isn't
  // compared with the limit here.
  return {Kind::phonemeSequenceTooLong, "KokoroAne phoneme sequence has " + std::to_string(count) +
                                            " characters (max " +
                                            std::to_string(KokoroAneConstants::maxPhonemeLength) + ")."};
}

KokoroAneError KokoroAneError::inputProcessingFailed(const std::string& detail) {
  // The phonemizer uses this for both blank input and input that gave no phonemes; only the detail
  // tells them apart.
  return {Kind::inputProcessingFailed, "KokoroAne input processing failed: " + detail};
}

KokoroAneError KokoroAneError::acousticFramesExceedCap(long long have, long long cap) {
  // Both numbers come from the caller, so unlike the phoneme limit above, the cap shown is the one
  // that was applied.
  return {Kind::acousticFramesExceedCap, "KokoroAne PostAlbert produced T_a=" + std::to_string(have) +
                                             " frames > MAX_FRAMES=" + std::to_string(cap) +
                                             ". Chunk the input."};
}

KokoroAneError KokoroAneError::predictionFailed(const std::string& stage, const std::string& underlying) {
  // The underlying failure survives only as text; its type isn't kept.
  return {Kind::predictionFailed, "KokoroAne stage '" + stage + "' failed: " + underlying};
}

KokoroAneError KokoroAneError::unexpectedOutputShape(const std::string& stage, const std::string& expected,
                                                     const std::string& got) {
  // Shapes arrive already formatted, so the caller chooses how dimensions are written.
  return {Kind::unexpectedOutputShape, "KokoroAne stage '" + stage +
                                           "' returned unexpected shape (expected " + expected + ", got " +
                                           got + ")."};
}

KokoroAneError KokoroAneError::nonFiniteModelOutput(const std::string& stage, const std::string& output) {
  // Names both the stage and the output, since a stage may return more than one array.
  return {Kind::nonFiniteModelOutput, "KokoroAne stage '" + stage + "' returned non-finite values in '" +
                                          output +
                                          "'. The model runtime mis-executed the model on this system."};
}

KokoroAneError KokoroAneError::audioConversionFailed(const std::string& detail) {
  return {Kind::audioConversionFailed, "KokoroAne audio conversion failed: " + detail};
}

}  // namespace rivulet
