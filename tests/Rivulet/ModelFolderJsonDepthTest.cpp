// The families' model-folder files are read through the one bounded JSON reader: a file
// nested 20,000 levels deep gets the family's own error (or no value), never a stack
// overflow in whatever walks the document afterwards.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Rivulet/asr/PieceVocabularyFile.hpp"
#include "Rivulet/asr/streaming/Tokenizer.hpp"
#include "Rivulet/core/Error.hpp"
#include "Rivulet/diarization/lseend/LSEENDMetadata.hpp"
#include "Rivulet/tts/kokoro/KokoroAneVocab.hpp"
#include "Rivulet/tts/neutts/NeuTtsPrompt.hpp"
#include "Rivulet/tts/supertonic/Supertonic3Config.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace rivulet {
namespace {

TEST(ModelFolderJsonDepthTest, DeeplyNestedFilesGetTheFamilysError) {
  testing_support::TemporaryDirectory folder;
  const auto fromFile = [&](const std::string& text) {
    testing_support::writeFile(folder / "file.json", text);
    return folder / "file.json";
  };
  // Each names what refused the file: the bound (or, for readers that give one message for
  // all bad text, the text as a whole), not a member further in.
  const struct {
    const char* reader;
    std::function<void(const std::string&)> read;
    const char* reason;
  } readers[] = {
      {"LS-EEND metadata", [](const std::string& text) { LSEENDMetadata::fromJson(text); },
       "not a JSON object"},
      {"Supertonic configuration", [](const std::string& text) { Supertonic3Config::decode(text); },
       "deeper than 64 levels"},
      {"NeuTTS speaker",
       [](const std::string& text) { NeuTtsPrompt::parseSpeakerReference(text, "ref.json"); },
       "deeper than 64 levels"},
      {"Kokoro vocabulary", [&](const std::string& text) { KokoroAneVocab::load(fromFile(text)); },
       "deeper than 64 levels"},
      {"streaming vocabulary", [&](const std::string& text) { Tokenizer tokenizer(fromFile(text)); },
       "not JSON"},
  };
  const std::string deep = "{\"a\":" + std::string(20000, '[') + std::string(20000, ']') + "}";
  for (const auto& reader : readers) {
    try {
      reader.read(deep);
      ADD_FAILURE() << reader.reader << " read the file";
    } catch (const Error& error) {
      EXPECT_NE(std::string(error.what()).find(reader.reason), std::string::npos)
          << reader.reader << ": " << error.what();
    }
  }
  EXPECT_EQ(PieceVocabularyFile::parse(deep, true), std::nullopt);
  EXPECT_NE(PieceVocabularyFile::parse(R"({"0": "a"})", true), std::nullopt);
}

}  // namespace
}  // namespace rivulet
