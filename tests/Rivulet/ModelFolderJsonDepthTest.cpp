// The families' model-folder files are read through the one bounded JSON reader: a file
// nested 20,000 levels deep gets the family's own error (or no value), never a stack
// overflow in whatever walks the document afterwards; one that is no file at all gets it too.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "Rivulet/asr/FamilyModelFile.hpp"
#include "Rivulet/asr/PieceVocabularyFile.hpp"
#include "Rivulet/asr/parakeet/ParakeetLanguageModels.hpp"
#include "Rivulet/asr/streaming/Tokenizer.hpp"
#include "Rivulet/asr/streaming/detail/MetadataFields.hpp"
#include "Rivulet/core/Error.hpp"
#include "Rivulet/diarization/lseend/LSEENDMetadata.hpp"
#include "Rivulet/tts/kokoro/KokoroAneVocab.hpp"
#include "Rivulet/tts/kokoro/KokoroAneVoicePack.hpp"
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

// A converted set's side file replaced by something that is no file: a pipe (read, it would
// wait for a writer), a link to a device (read, it would never end) or a folder. Each reader
// refuses it at once with its family's error.
TEST(ModelFolderJsonDepthTest, ASideFileThatIsNoFileGetsTheFamilysError) {
  testing_support::TemporaryDirectory folder;
  const ParakeetLanguageModelConfig parakeet{.repo = Repo::parakeetV2, .vocabularyFile = "vocab.json"};
  const struct {
    const char* reader;
    std::function<void()> read;  // of folder/vocab.json
  } readers[] = {
      {"Kokoro vocabulary", [&] { KokoroAneVocab::load(folder / "vocab.json"); }},
      {"Kokoro voice pack", [&] { KokoroAneVoicePack::load(folder / "vocab.json"); }},
      {"streaming vocabulary", [&] { Tokenizer tokenizer(folder / "vocab.json"); }},
      {"streaming metadata",
       [&] { detail::metadata_fields::readObject(folder / "vocab.json", "no object"); }},
      {"FunASR vocabulary", [&] { FamilyModelFile::loadVocabulary(folder.path()); }},
      {"Parakeet vocabulary", [&] { ParakeetLanguageModels::loadVocabulary(parakeet, folder.path()); }},
  };
  const struct {
    const char* what;
    std::function<void(const std::filesystem::path&)> make;
  } standIns[] = {
      {"a pipe", [](const std::filesystem::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
      {"a link to an endless device",
       [](const std::filesystem::path& file) { std::filesystem::create_symlink("/dev/zero", file); }},
      {"a folder", [](const std::filesystem::path& file) { std::filesystem::create_directory(file); }},
  };
  for (const auto& standIn : standIns) {
    std::filesystem::remove_all(folder / "vocab.json");
    standIn.make(folder / "vocab.json");
    for (const auto& reader : readers) {
      try {
        reader.read();
        ADD_FAILURE() << reader.reader << " read " << standIn.what;
      } catch (const Error& error) {
        EXPECT_EQ(std::string(error.what()).find('\n'), std::string::npos) << error.what();
      } catch (const std::exception& error) {
        ADD_FAILURE() << reader.reader << " on " << standIn.what
                      << ": not its family's error: " << error.what();
      }
    }
  }
}

}  // namespace
}  // namespace rivulet
