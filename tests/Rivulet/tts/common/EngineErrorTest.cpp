/*
 * Pins the text and kind of the speech engines' errors and how their types relate. Each table row
 * builds an error through its factory, and read() reduces it at once to plain values, so that
 * unrelated error types fit one table and one loop. The second test covers what the table can't
 * show: the payload kept apart from the message, and which handlers catch which type. Messages are
 * compared in full, so any change of wording in a covered factory has to be made here too.
 */
#include <gtest/gtest.h>

#include <string>

#include "Rivulet/tts/brindle/BrindleError.hpp"
#include "Rivulet/tts/common/StyleTTS2Error.hpp"
#include "Rivulet/tts/common/TTSError.hpp"
#include "Rivulet/tts/kokoro/KokoroAneError.hpp"
#include "Rivulet/tts/luxtts/LuxTtsError.hpp"
#include "Rivulet/tts/neutts/NeuTtsError.hpp"
#include "Rivulet/tts/reridavor/ReridaVORError.hpp"
#include "Rivulet/tts/supertonic/Supertonic3Error.hpp"

namespace rivulet {
namespace {

// Holds no reference to the error it came from. The message is an owned string because the errors
// in the table are temporaries, gone once their row is built.
struct Expected {
  std::string message;
  bool kindMatches;
  bool describedAsWhat;
};

// Error is deduced from the first argument alone, as a nested Kind can't take part in deduction.
// The kind passed must therefore belong to that same error type.
template <typename Error>
Expected read(const Error& error, typename Error::Kind kind) {
  return {error.what(), error.kind() == kind, error.errorDescription() == error.what()};
}

// The factories every engine's error offers (the ones a model store raises by name), each
// in the engine's own words.
TEST(EngineErrorTest, EachEngineWordsItsErrorsItself) {
  using St = StyleTTS2Error;
  using Su = Supertonic3Error;
  using Br = BrindleError;
  using Lu = LuxTtsError;
  // Arguments are short and distinctive so that their place in the message shows: "a.pt" and "bad
  // zip" appear in a different order of words per engine. Factories that name a stage take two
  // arguments, while Brindle's predictionFailed takes just the reason. The rows with an empty
  // argument show that it is inserted as it is, which leaves two spaces in "Model  not found" and
  // a trailing space after "Processing failed:".
  const struct {
    Expected got;
    const char* message;
  } cases[] = {
      {read(St::downloadFailed("offline"), St::Kind::downloadFailed), "StyleTTS2 download failed: offline"},
      {read(St::modelFileNotFound("a.pt"), St::Kind::modelFileNotFound),
       "StyleTTS2 model file not found: a.pt"},
      {read(St::corruptedModel("a.pt", "bad zip"), St::Kind::corruptedModel),
       "StyleTTS2 model appears corrupted: a.pt (bad zip)"},
      {read(St::inferenceFailed("decoder", "nan"), St::Kind::inferenceFailed),
       "StyleTTS2 decoder inference failed: nan"},
      {read(St::notInitialized(), St::Kind::notInitialized),
       "StyleTTS2 manager has not been initialized. Call initialize() first."},

      {read(Su::downloadFailed("offline"), Su::Kind::downloadFailed), "Supertonic3 download failed: offline"},
      {read(Su::modelFileNotFound("a.pt"), Su::Kind::modelFileNotFound),
       "Supertonic3 model file not found: a.pt"},
      {read(Su::corruptedModel("a.pt", "bad zip"), Su::Kind::corruptedModel),
       "Supertonic3 model appears corrupted: a.pt (bad zip)"},
      {read(Su::inferenceFailed("vocoder", "nan"), Su::Kind::inferenceFailed),
       "Supertonic3 vocoder inference failed: nan"},
      {read(Su::notInitialized(), Su::Kind::notInitialized),
       "Supertonic3 manager has not been initialized. Call initialize() first."},

      {read(Br::downloadFailed("offline"), Br::Kind::downloadFailed),
       "Brindle model download failed: offline"},
      {read(Br::modelFileNotFound("a.pt"), Br::Kind::modelFileNotFound),
       "Brindle model file not found: a.pt"},
      {read(Br::corruptedModel("a.pt", "bad zip"), Br::Kind::corruptedModel),
       "Brindle model a.pt failed to load: bad zip"},
      {read(Br::predictionFailed("nan"), Br::Kind::predictionFailed),
       "Brindle CoreML prediction failed: nan"},
      {read(Br::notInitialized(), Br::Kind::notInitialized),
       "Brindle backend is not initialized; call initialize() first."},

      {read(Lu::downloadFailed("offline"), Lu::Kind::downloadFailed),
       "LuxTTS model download failed: offline"},
      {read(Lu::modelFileNotFound("a.pt"), Lu::Kind::modelFileNotFound), "LuxTTS model file not found: a.pt"},
      {read(Lu::corruptedModel("a.pt", "bad zip"), Lu::Kind::corruptedModel),
       "LuxTTS model a.pt failed to load: bad zip"},
      {read(Lu::inferenceFailed("vocoder", "nan"), Lu::Kind::inferenceFailed),
       "LuxTTS inference failed at vocoder: nan"},
      {read(Lu::notInitialized(), Lu::Kind::notInitialized),
       "LuxTTS is not initialized. Call initialize() first."},

      {read(KokoroAneError::downloadFailed("offline"), KokoroAneError::Kind::downloadFailed),
       "KokoroAne download failed: offline"},
      {read(KokoroAneError::modelNotLoaded("vocab.json"), KokoroAneError::Kind::modelNotLoaded),
       "KokoroAne model 'vocab.json' not loaded. Call initialize() first."},
      {read(NeuTtsError::noSpeechGenerated(), NeuTtsError::Kind::noSpeechGenerated),
       "The language model produced no speech tokens"},

      {read(TTSError::downloadFailed("offline"), TTSError::Kind::downloadFailed), "Download failed: offline"},
      {read(TTSError::modelNotFound(""), TTSError::Kind::modelNotFound), "Model  not found"},
      {read(ReridaVORError::corruptedModel("mimi"), ReridaVORError::Kind::corruptedModel),
       "Model mimi is corrupted"},
      {read(ReridaVORError::processingFailed(""), ReridaVORError::Kind::processingFailed),
       "Processing failed: "},
  };
  // The checks are non-fatal, so one run reports all the rows that differ. The expected message is
  // streamed as the label, because the kind and description checks would otherwise print only a
  // boolean.
  for (const auto& c : cases) {
    EXPECT_EQ(c.got.message, c.message);
    EXPECT_TRUE(c.got.kindMatches) << c.message;
    EXPECT_TRUE(c.got.describedAsWhat) << c.message;
  }
}

// The two four-kind errors are distinct types: a handler for one does not catch the other.
TEST(EngineErrorTest, TheSharedAndTheReridaVorErrorsStayApartAndKeepTheirText) {
  // payload() returns the bare argument, without the words that what() puts around it.
  EXPECT_EQ(TTSError::processingFailed("no lexicon").payload(), "no lexicon");
  EXPECT_EQ(ReridaVORError::modelNotFound("ReridaVOR model not initialized").payload(),
            "ReridaVOR model not initialized");
  // The inner handler must be passed over for the outer check to succeed. Were the two types
  // related so that it matched, the test would fail twice: once through ADD_FAILURE, and once
  // because the statement then ends without throwing.
  EXPECT_THROW(
      {
        try {
          throw ReridaVORError::downloadFailed("offline");
        } catch (const TTSError&) {
          ADD_FAILURE() << "caught as TTSError";
        }
      },
      ReridaVORError);
  // Being distinct doesn't make the types unrelated to everything: a TTSError can still be caught
  // as rivulet::Error, the base a caller uses to handle errors without knowing the engine.
  EXPECT_THROW(throw TTSError::corruptedModel("g2p"), rivulet::Error);
}

}  // namespace
}  // namespace rivulet
