// The language pack's constants and voices: float files by size, the tokenizer, voice-name
// cleaning, and the safetensors checks, hostile headers included.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Rivulet/tts/reridavor/ReridaVorConstantsLoader.hpp"
#include "tests/Rivulet/tts/reridavor/support/ReridaVorPackFixture.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace rivulet {
namespace {

namespace fs = std::filesystem;
using LoadError = ReridaVorConstantsLoader::LoadError;
using Kind = LoadError::Kind;
using namespace rivulet::reridavor_testing;

// Checks what the constants loader returns for good packs and exactly how it refuses bad ones. The
// fixture writes a well-formed pack into a temporary directory, and the tests then damage or
// replace single files in it. A load that may fail runs through failureOf, which turns the thrown
// LoadError into a Failure value, and expectFailure compares that with the wanted one. The
// snapshot tests build safetensors files in memory, edit their entries or headers, and write them
// under constants_bin before loading the voice by name.
struct Failure {
  Kind kind;
  std::string text;
  std::int64_t expected = 0;
  std::int64_t actual = 0;
};

// Returns nullopt when run finishes without throwing. An exception of another type is not caught,
// so it fails the test instead of passing for a load error.
std::optional<Failure> failureOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const LoadError& error) {
    return Failure{error.kind(), error.text(), error.expected(), error.actual()};
  }
  return std::nullopt;
}

// The ASSERT leaves just this helper, so a table-driven caller goes on to its next case.
void expectFailure(const std::optional<Failure>& got, const Failure& want, const std::string& label) {
  ASSERT_TRUE(got.has_value()) << label << ": loaded";
  EXPECT_EQ(got->kind, want.kind) << label << ": " << got->text;
  EXPECT_EQ(got->text, want.text) << label;
  // The two numbers are compared for invalidSize alone; for other kinds a case can leave them at 0
  // and they are not looked at.
  if (want.kind == Kind::invalidSize) {
    EXPECT_EQ(got->expected, want.expected) << label;
    EXPECT_EQ(got->actual, want.actual) << label;
  }
}

class ReridaVorConstantsLoaderTest : public ::testing::Test {
 protected:
  // Runs before each test, so one test's damage does not reach the next. With these arguments the
  // tests read back three embedding rows, a bosBeforeVoice, and two layers for the voice alba.
  void SetUp() override { writeConstants(root(), 3, true, 2); }
  fs::path root() const { return dir_ / "english"; }
  fs::path constants() const { return root() / "constants_bin"; }

  testing_support::TemporaryDirectory dir_;
};

TEST_F(ReridaVorConstantsLoaderTest, LoadsTheBundleOfAWellFormedPack) {
  const ReridaVorConstantsBundle bundle = ReridaVorConstantsLoader::load(root());
  ASSERT_EQ(bundle.bosEmbedding.size(), 32U);
  // The last of the 32 values, so a read that stops early or is shifted shows up here.
  EXPECT_EQ(bundle.bosEmbedding[31], 31.5F);
  EXPECT_EQ(bundle.textEmbedRows(), 3U);
  // The table is flat with 1024 floats to a row, so this index, 2053, is row 2, column 5.
  EXPECT_EQ(bundle.textEmbedTable[2 * 1024 + 5], 2.0F);
  ASSERT_TRUE(bundle.bosBeforeVoice.has_value());
  EXPECT_EQ(bundle.bosBeforeVoice->size(), 1024U);
  EXPECT_EQ(bundle.tokenizer.encode("hello"), std::vector<int>{2});

  // This file is optional: without it the load succeeds and the field is empty, whereas a missing
  // bos_emb.bin or tokenizer.model is an error.
  fs::remove(constants() / "bos_before_voice.bin");
  EXPECT_FALSE(ReridaVorConstantsLoader::load(root()).bosBeforeVoice.has_value());
}

TEST_F(ReridaVorConstantsLoaderTest, FloatFilesAreCheckedBySizeAndTheFirstBadFileStopsTheLoad) {
  struct Case {
    std::string file;
    std::optional<std::size_t> bytes;  // nullopt removes the file
    // nullopt means that the load has to succeed.
    std::optional<Failure> failure;
  };
  // Sizes are counted in whole 4-byte floats. For bos_emb, 131 bytes still give 32 floats, while
  // 132 give 33 and are refused. The embedding table needs a positive multiple of 1024 floats: 3
  // bytes hold none, 4096 make one row, and 4100 give 1025. In bos_before_voice, 4092 bytes are
  // 1023 floats, one short.
  const Case cases[] = {
      {"bos_emb.bin", 128, std::nullopt},
      {"bos_emb.bin", 131, std::nullopt},  // trailing bytes ignored
      {"bos_emb.bin", 132, Failure{Kind::invalidSize, "bos_emb", 32, 33}},
      {"bos_emb.bin", std::nullopt, Failure{Kind::fileNotFound, "bos_emb"}},
      {"text_embed_table.bin", 3, Failure{Kind::invalidSize, "text_embed_table", 1024, 0}},
      {"text_embed_table.bin", 4096, std::nullopt},
      {"text_embed_table.bin", 4100, Failure{Kind::invalidSize, "text_embed_table", 1024, 1025}},
      {"tokenizer.model", std::nullopt, Failure{Kind::fileNotFound, "tokenizer.model"}},
      {"bos_before_voice.bin", 4092, Failure{Kind::invalidSize, "bos_before_voice", 1024, 1023}},
  };
  for (const Case& c : cases) {
    // Rewriting the constants undoes the previous case, so each case has a single bad file.
    writeConstants(root(), 3, true, 2);
    const fs::path path = constants() / c.file;
    if (c.bytes) {
      writeBytes(path, std::vector<std::uint8_t>(*c.bytes, 0));
    } else {
      fs::remove(path);
    }
    const auto got = failureOf([&] { ReridaVorConstantsLoader::load(root()); });
    const std::string label = c.file + " " + (c.bytes ? std::to_string(*c.bytes) : "absent");
    if (c.failure) {
      expectFailure(got, *c.failure, label);
    } else {
      EXPECT_FALSE(got.has_value()) << label << ": " << got->text;
    }
  }

  // The last case left bos_before_voice.bin too short, so two files are now bad. Getting the
  // tokenizer's error shows that the tokenizer is read before bos_before_voice.bin is checked;
  // swapping those steps in the loader would break this.
  writeBytes(constants() / "tokenizer.model", {0x0a, 0x7f});
  const auto got = failureOf([&] { ReridaVorConstantsLoader::load(root()); });
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->kind, Kind::tokenizerLoadFailed);
}

TEST_F(ReridaVorConstantsLoaderTest, VoiceNamesAreCleanedBeforeTheyBecomePaths) {
  // The dots, the slash and the exclamation mark are dropped, which leaves alba, the voice the
  // fixture wrote. A stored voice brings a cache snapshot and no audio prompt.
  const ReridaVorVoiceData voice = ReridaVorConstantsLoader::loadVoice("../al!ba", root());
  EXPECT_TRUE(voice.audioPrompt.empty());
  EXPECT_EQ(voice.promptLength, 0);
  ASSERT_TRUE(voice.cacheSnapshot.has_value());
  EXPECT_EQ(voice.cacheSnapshot->layers.size(), 2U);

  struct Case {
    std::string name;
    std::string text;
  };
  // A name with nothing left after cleaning is refused with the raw name in the text, and under
  // the same kind as a missing file. The dot goes too, so a name given with its extension becomes
  // albasafetensors before the extension is added. The accented letter, the underscore and the
  // digit survive.
  const Case cases[] = {
      {"", "invalid voice name: "},
      {"!!!", "invalid voice name: !!!"},
      {"../../", "invalid voice name: ../../"},
      {"alba.safetensors", "albasafetensors.safetensors"},
      {"Zoë_2", "Zoë_2.safetensors"},
  };
  for (const Case& c : cases) {
    expectFailure(failureOf([&] { ReridaVorConstantsLoader::loadVoice(c.name, root()); }),
                  Failure{Kind::fileNotFound, c.text}, c.name);
  }
}

TEST_F(ReridaVorConstantsLoaderTest, ReadsEveryLayerOfAVoiceSnapshot) {
  writeBytes(constants() / "anna.safetensors", safetensorsFile(voiceEntries(3, 200)));
  const ReridaVorVoiceData voice = ReridaVorConstantsLoader::loadVoice("anna", root());
  const ReridaVorVoiceCacheSnapshot& snapshot = *voice.cacheSnapshot;
  EXPECT_EQ(snapshot.cacheSeqLen, 200);
  ASSERT_EQ(snapshot.layers.size(), 3U);
  for (std::size_t i = 0; i < 3; ++i) {
    // Two halves of 200 positions with 16 * 64 = 1024 floats each, 409600 in all. As an ASSERT it
    // also guards the index used below.
    ASSERT_EQ(snapshot.layers[i].cache.size(), 2U * 200 * 1024);
    // Offsets of 200, 201 and 202 differ by layer, so layers stored in the wrong order would be
    // noticed.
    EXPECT_EQ(snapshot.layers[i].offset, static_cast<std::int64_t>(200 + i));
    // The expected value depends on the layer as well: 237, 240 and 243 for layers 0, 1 and 2.
    EXPECT_EQ(snapshot.layers[i].cache[1234], static_cast<float>((i * 1000 + 1234) % 997));
  }
}

// Works on its own copy of the entries. A name that matches nothing leaves the list unchanged, so
// the name has to be spelled exactly as in voiceEntries.
std::vector<SafetensorsEntry> withEntry(std::vector<SafetensorsEntry> entries, const std::string& name,
                                        const std::function<void(SafetensorsEntry&)>& change) {
  for (SafetensorsEntry& entry : entries) {
    if (entry.name == name) change(entry);
  }
  return entries;
}

// Also edits a copy, which lets calls be nested to drop both the cache and the offset of a layer.
std::vector<SafetensorsEntry> without(std::vector<SafetensorsEntry> entries, const std::string& name) {
  std::erase_if(entries, [&](const SafetensorsEntry& entry) { return entry.name == name; });
  return entries;
}

TEST_F(ReridaVorConstantsLoaderTest, RejectsHostileAndInconsistentSnapshots) {
  const std::string cache0 = "transformer.layers.0.self_attn/cache";
  const std::string cache3 = "transformer.layers.3.self_attn/cache";
  const std::string offset1 = "transformer.layers.1.self_attn/offset";
  const std::string offset2 = "transformer.layers.2.self_attn/offset";
  // The largest signed 64-bit value; the loader reports this limit when a length or an end offset
  // does not fit.
  const std::int64_t tooBig = 0x7fffffffffffffffLL;
  std::vector<std::uint8_t> allOnes = safetensorsWithHeader("{}");
  // The first 8 bytes hold the header length. All ones read as 18446744073709551615, which no
  // signed 64-bit integer can hold, while the file has 8 + 2 = 10 bytes.
  std::fill(allOnes.begin(), allOnes.begin() + 8, 0xff);
  std::vector<std::uint8_t> overflow = safetensorsWithHeader("{}");
  // The length is little-endian, so the first byte alone raises it from 2 to 100, far past the end
  // of the 10-byte file.
  overflow[0] = 100;

  struct Case {
    std::string label;
    std::vector<std::uint8_t> file;
    Failure failure;
  };
  // Overflow errors give the file size and the tensor's end in the file. With the end offset past
  // the data, 8 length bytes, 54 header bytes and 2 data bytes make 64, and the tensor would end
  // at 62 + 4 = 66. The huge end offset must be reported as the 64-bit limit, not as a wrapped
  // sum. For the layer gap the caches are 0, 1 and 3, so index 2 was expected and 3 found. A rank
  // 0 offset still counts as one 8-byte element, so its rank is what gets refused.
  const std::vector<Case> cases = {
      {"7 bytes", std::vector<std::uint8_t>(7, 0), {Kind::invalidSize, "v.safetensors: too small", 8, 7}},
      {"all-ones length",
       allOnes,
       {Kind::invalidSize, "v.safetensors: header length 18446744073709551615 exceeds Int.max", tooBig, 10}},
      {"length past the end", overflow, {Kind::invalidSize, "v.safetensors: header overflow", 10, 100}},
      {"not an object",
       safetensorsWithHeader("[1]"),
       {Kind::malformed, "v.safetensors: header is not a JSON object"}},
      {"only metadata",
       safetensorsWithHeader(R"({"__metadata__":{"a":"b"},"x":3})"),
       {Kind::invalidSize, "v.safetensors: no transformer.layers.*.self_attn/cache entries", 1, 0}},
      {"entry without offsets",
       safetensorsWithHeader(R"({"t":{"dtype":"F32","shape":[1]}})"),
       {Kind::malformed, "v.safetensors: malformed entry 't'"}},
      {"negative span",
       safetensorsWithHeader(R"({"t":{"dtype":"F32","shape":[1],"data_offsets":[8,4]}})", 8),
       {Kind::invalidSize, "v.safetensors: negative span for 't'", 8, 4}},
      {"negative begin",
       safetensorsWithHeader(R"({"t":{"dtype":"F32","shape":[1],"data_offsets":[-4,0]}})", 8),
       {Kind::malformed, "v.safetensors: bad offsets for 't'"}},
      {"offset past the end",
       safetensorsWithHeader(R"({"t":{"dtype":"F32","shape":[1],"data_offsets":[0,4]}})", 2),
       {Kind::invalidSize, "v.safetensors: tensor 't' overflows file", 64, 66}},
      {"huge end offset",
       safetensorsWithHeader(R"({"t":{"dtype":"U8","shape":[1],"data_offsets":[0,9223372036854775807]}})", 1),
       {Kind::invalidSize, "v.safetensors: tensor 't' overflows file", 80, tooBig}},
      {"offset beyond 64 bits",
       safetensorsWithHeader(R"({"t":{"dtype":"U8","shape":[1],"data_offsets":[0,1e300]}})", 1),
       {Kind::malformed, "v.safetensors: bad offsets for 't'"}},
      {"shape of text",
       safetensorsWithHeader(R"({"t":{"dtype":"F32","shape":["a"],"data_offsets":[0,4]}})", 4),
       {Kind::malformed, "v.safetensors: bad shape for 't'"}},
      {"bytes not matching dtype and shape",
       safetensorsWithHeader(R"({"t":{"dtype":"F32","shape":[2],"data_offsets":[0,4]}})", 4),
       {Kind::malformed, "v.safetensors: tensor 't' holds 4 bytes, not what F32 [2] needs"}},
      {"overlapping tensors",
       safetensorsWithHeader(R"({"a":{"dtype":"F32","shape":[2],"data_offsets":[0,8]},)"
                             R"("b":{"dtype":"F32","shape":[2],"data_offsets":[4,12]}})",
                             12),
       {Kind::malformed, "v.safetensors: tensors 'a' and 'b' overlap"}},
      {"layer gap",
       safetensorsFile(without(without(voiceEntries(4, 2), "transformer.layers.2.self_attn/cache"), offset2)),
       {Kind::invalidSize, "v.safetensors: layer indices not contiguous (gap at 2)", 2, 3}},
      {"caches without offsets",
       safetensorsFile(without(voiceEntries(2, 2), offset1)),
       {Kind::malformed, "v.safetensors: cache/offset layer indices differ (caches: [0, 1], offsets: [0])"}},
      {"odd cache shape",
       safetensorsFile(withEntry(voiceEntries(1, 2), cache0,
                                 [](SafetensorsEntry& e) {
                                   // Both 2 * 2 * 16 * 64 and 2 * 4 * 16 * 32 are 4096, so the
                                   // byte count still agrees and the shape check itself has to
                                   // refuse this.
                                   e.shape = {2, 1, 4, 16, 32};
                                 })),
       {Kind::malformed, "v.safetensors: unexpected cache shape [2, 1, 4, 16, 32]"}},
      {"layer shape mismatch",
       safetensorsFile(withEntry(voiceEntries(4, 200), cache3,
                                 [](SafetensorsEntry& e) {
                                   e.shape = {2, 1, 199, 16, 64};
                                   // The data shrinks with the shape; otherwise the byte count
                                   // check would fail first and the comparison between layers
                                   // would not be reached.
                                   e.bytes.resize(2 * 199 * 1024 * 4);
                                 })),
       {Kind::malformed,
        "v.safetensors: cache shape mismatch at layer 3 ([2, 1, 199, 16, 64] vs [2, 1, 200, 16, 64])"}},
      {"half-precision cache",
       safetensorsFile(withEntry(voiceEntries(1, 2), cache0,
                                 [](SafetensorsEntry& e) {
                                   e.dtype = "F16";
                                   // F16 takes two bytes per element, so half the data matches the
                                   // new dtype and the dtype is the one thing wrong.
                                   e.bytes.resize(e.bytes.size() / 2);
                                 })),
       {Kind::malformed, "v.safetensors: layer 0 cache dtype F16 (want F32)"}},
      {"32-bit offset",
       safetensorsFile(withEntry(voiceEntries(2, 2), offset1,
                                 [](SafetensorsEntry& e) {
                                   e.dtype = "I32";
                                   // One I32 is 4 bytes, which keeps the entry consistent with its
                                   // shape [1] and leaves the dtype to be refused.
                                   e.bytes.resize(4);
                                 })),
       {Kind::malformed, "v.safetensors: layer 1 offset shape/dtype unexpected ([1], I32)"}},
      {"offset of rank 0",
       safetensorsFile(withEntry(voiceEntries(2, 2), offset1, [](SafetensorsEntry& e) { e.shape = {}; })),
       {Kind::malformed, "v.safetensors: layer 1 offset shape/dtype unexpected ([], I64)"}},
      {"offset too short to hold its value",
       safetensorsFile(
           withEntry(voiceEntries(2, 2), offset1, [](SafetensorsEntry& e) { e.bytes.resize(4); })),
       {Kind::malformed,
        "v.safetensors: tensor 'transformer.layers.1.self_attn/offset' holds 4 bytes, not what "
        "I64 [1] needs"}},
  };
  for (const Case& c : cases) {
    // Each case overwrites the same file, which is why the expected texts all begin with
    // v.safetensors.
    writeBytes(constants() / "v.safetensors", c.file);
    expectFailure(failureOf([&] { ReridaVorConstantsLoader::loadVoice("v", root()); }), c.failure, c.label);
  }

  writeBytes(constants() / "v.safetensors", safetensorsWithHeader("{not json"));
  const auto parseFailure = failureOf([&] { ReridaVorConstantsLoader::loadVoice("v", root()); });
  ASSERT_TRUE(parseFailure.has_value());
  // Just the prefix is fixed here; the parser's detail after it may vary.
  EXPECT_TRUE(parseFailure->text.starts_with("v.safetensors: header JSON parse failed: "))
      << parseFailure->text;
}

TEST_F(ReridaVorConstantsLoaderTest, IgnoresTensorsThatAreNotLayerCaches) {
  std::vector<SafetensorsEntry> entries = voiceEntries(1, 2);
  // Both extra tensors are well formed in dtype, shape and size, so they pass the general checks.
  // One has a layer index that is not a number, the other is no attention cache; neither may count
  // as a layer or cause an error.
  entries.push_back({"transformer.layers.x.self_attn/cache", "F32", {1}, floatBytes({1.0F})});
  entries.push_back({"transformer.layers.0.mlp/weight", "F32", {1}, floatBytes({1.0F})});
  writeBytes(constants() / "v.safetensors", safetensorsFile(entries));
  EXPECT_EQ(ReridaVorConstantsLoader::loadVoice("v", root()).cacheSnapshot->layers.size(), 1U);
}

}  // namespace
}  // namespace rivulet
