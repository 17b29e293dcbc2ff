/*
 * Checks the SentencePiece model reader and the tokenizer built on it, first with hand-made data
 * and then against the reference library. The helpers assemble protobuf bytes, so that the parser
 * can be given exact valid and malformed models. The fixture trains a real model once, and its
 * test compares our ids with the library's for each corpus line.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Rivulet/tts/common/SentencePieceProto.hpp"
#include "Rivulet/tts/common/SentencePieceTokenizer.hpp"
#include "platform/core/Files.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace rivulet {
namespace {

using Bytes = std::vector<std::uint8_t>;
using SentencePieceProto::ParseError;
using SentencePieceProto::Piece;

// Writes the lowest seven bits first and sets the high bit on each byte that has a successor: 300
// becomes 0xAC 0x02. A value of 0 still gives one byte.
void appendVarint(Bytes& out, std::uint64_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<std::uint8_t>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(value));
}

// Encodes one piece as text followed by score. The extra bytes come last, so they can add another
// field or repeat the score to override it.
Bytes pieceMessage(const std::string& text, float score, const Bytes& extra = {}) {
  Bytes message = {0x0A};  // field 1, length-delimited
  appendVarint(message, text.size());
  message.insert(message.end(), text.begin(), text.end());
  message.push_back(0x15);  // field 2, 32-bit
  std::uint32_t bits = 0;
  std::memcpy(&bits, &score, 4);
  // Shifting puts the lowest byte first on any host, as protobuf requires: -1.5f, with the bits
  // 0xBFC00000, is written as 00 00 C0 BF.
  for (int i = 0; i < 4; ++i) message.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
  message.insert(message.end(), extra.begin(), extra.end());
  return message;
}

// Wraps each piece as a length-delimited field 1 and appends the trailer as raw bytes. An empty
// piece becomes 0x0A 0x00.
Bytes model(const std::vector<Bytes>& pieces, const Bytes& trailer = {}) {
  Bytes out;
  for (const auto& piece : pieces) {
    out.push_back(0x0A);
    appendVarint(out, piece.size());
    out.insert(out.end(), piece.begin(), piece.end());
  }
  out.insert(out.end(), trailer.begin(), trailer.end());
  return out;
}

TEST(SentencePieceProtoTest, ReadsPiecesAndSkipsOtherFieldsByWireType) {
  // A piece type (field 3, varint), a trainer message (field 2 of the model), a 64-bit
  // field, and a repeated score where the last one wins.
  const Bytes typeField = {0x18, 0x02};
  Bytes repeatedScore = {0x15, 0, 0, 0x80, 0x3F};  // 1.0f
  // A tag is the field number times 8 plus the wire type, so 0x12 is field 2 with a length (two
  // bytes follow) and 0x19 is field 3 with eight bytes. The parser has to skip both by the right
  // amount.
  const auto bytes =
      model({pieceMessage("\u2581a", -1.5f, typeField), pieceMessage("b", -2.0f, repeatedScore), {}},
            {0x12, 0x02, 0x08, 0x01, 0x19, 1, 2, 3, 4, 5, 6, 7, 8});
  const auto pieces = SentencePieceProto::parse(bytes);
  // The empty third message still counts as a piece, with empty text and score 0, so the ids of
  // later pieces would not shift.
  EXPECT_EQ(pieces, (std::vector<Piece>{{"\u2581a", -1.5f}, {"b", 1.0f}, {"", 0.0f}}));
  EXPECT_TRUE(SentencePieceProto::parse(Bytes{}).empty());
}

TEST(SentencePieceProtoTest, MalformedModelsRaiseTheirKind) {
  // The last two cases hold a ten-byte varint as length. Ending in 0x01 it is the largest 64-bit
  // value, and is invalid data rather than the unexpected end that a length of 5 gives; ending in
  // 0x81 it asks for an eleventh byte, more than 64 bits can need.
  const std::pair<Bytes, ParseError::Kind> cases[] = {
      {{0x0A, 0x85}, ParseError::Kind::unexpectedEnd},                  // ends inside a varint
      {{0x0B}, ParseError::Kind::invalidData},                          // wire type 3
      {{0x0E}, ParseError::Kind::invalidData},                          // wire type 6
      {{0x0A, 0x05, 0x0A}, ParseError::Kind::unexpectedEnd},            // length past the end
      {{0x0A, 0x03, 0x0A, 0x01, 0xFF}, ParseError::Kind::invalidUtf8},  // piece not UTF-8
      {{0x0A, 0x02, 0x15, 0x00}, ParseError::Kind::unexpectedEnd},      // score cut short
      {{0x11, 1, 2, 3}, ParseError::Kind::unexpectedEnd},               // 64-bit cut short
      {{0x0A, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, ParseError::Kind::invalidData},
      {{0x0A, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x81}, ParseError::Kind::invalidData},
  };
  for (const auto& [bytes, kind] : cases) {
    try {
      SentencePieceProto::parse(bytes);
      // This does not stop the test, so the remaining cases still run.
      ADD_FAILURE() << "no error for case of " << bytes.size() << " bytes";
    } catch (const ParseError& error) {
      EXPECT_EQ(error.kind(), kind) << bytes.size() << " bytes";
    }
  }
}

TEST(SentencePieceTokenizerTest, ViterbiTiesFallbackAndSpaces) {
  const std::string mark = "\u2581";
  // Equal totals: the earlier start (the longer last piece) wins.
  SentencePieceTokenizer tie({{mark, -1.0f}, {"a", -1.0f}, {mark + "a", -2.0f}});
  // The text is encoded as the mark plus "a". Pieces 0 and 1 total -2, just as piece 2 does alone.
  EXPECT_EQ(tie.encode("a"), (std::vector<int>{2}));
  EXPECT_EQ(tie.encode(""), (std::vector<int>{}));
  // A leading space is two marks, then the rest.
  EXPECT_EQ(tie.encode(" a"), (std::vector<int>{0, 2}));
  // Higher total beats length.
  SentencePieceTokenizer scores({{mark, -1.0f}, {"a", -1.0f}, {mark + "a", -5.0f}});
  // Now the two short pieces total -2 against -5 for the long one.
  EXPECT_EQ(scores.encode("a"), (std::vector<int>{0, 1}));
  // No piece covers the mark: the fallback keeps the one-scalar pieces only.
  SentencePieceTokenizer noMark({{"a", -1.0f}, {"b", -1.0f}, {"ab", -0.5f}});
  // No path can cross the marks, so scoring is out: "ab" is not used in spite of its better score,
  // and the marks yield no id.
  EXPECT_EQ(noMark.encode("ab b"), (std::vector<int>{0, 1, 1}));
  EXPECT_EQ(noMark.maxPieceLength(), 2u);
  SentencePieceTokenizer empty(std::vector<Piece>{});
  EXPECT_EQ(empty.encode("abc"), (std::vector<int>{}));
  SentencePieceTokenizer repeated({{"x", 0.0f}, {"x", 0.0f}});
  // Of two equal pieces the later id is kept.
  EXPECT_EQ(repeated.pieceToId("x"), 1);
}

// Trains a unigram model with Debian's SentencePiece on a generated corpus once, and has it
// encode the corpus; our reader and tokenizer must give the same ids for every line.
class SentencePieceReferenceTest : public ::testing::Test {
 protected:
  // Runs once before the suite's first test, because training is slow. It only stores the exit
  // status; the test itself asserts on it.
  static void SetUpTestSuite() {
    folder_ = new testing_support::TemporaryDirectory();
    const auto script = *folder_ / "reference.py";
    // The script turns off normalization and whitespace removal, so the double spaces put into
    // some lines reach the model and test the handling of repeated marks. The fixed random seed
    // keeps the corpus the same between runs.
    std::ofstream(script) << R"(import random, sys
import sentencepiece as spm
folder = sys.argv[1]
rng = random.Random(7)
words = ("the quick brown fox jumps over lazy dog speech synthesis front end reads numbers dates "
         "café naïve über straße déjà vu coöperate résumé hello world tokenizer unigram piece model "
         "Quedra Rivulet Linux desktop dictation voice phoneme lexicon chunk normalizer 42 2024 3.14 "
         "don't it's we're —, ; : ! ? ( ) \" ' über-cool e-mail x-ray").split()
lines = []
for i in range(2400):
    n = rng.randint(1, 14)
    line = " ".join(rng.choice(words) for _ in range(n))
    if i % 50 == 0:
        line = line.replace(" ", "  ", 1)
    lines.append(line)
with open(folder + "/corpus.txt", "w", encoding="utf-8") as f:
    f.write("\n".join(lines) + "\n")
spm.SentencePieceTrainer.train(input=folder + "/corpus.txt", model_prefix=folder + "/m", vocab_size=300,
    model_type="unigram", character_coverage=1.0, normalization_rule_name="identity",
    remove_extra_whitespaces=False, hard_vocab_limit=False, minloglevel=2)
sp = spm.SentencePieceProcessor(model_file=folder + "/m.model")
with open(folder + "/ids.txt", "w") as f:
    for line in lines:
        f.write(" ".join(str(i) for i in sp.encode(line)) + "\n")
)";
    // Debian's interpreter, where python3-sentencepiece is installed.
    const auto command = "/usr/bin/python3 " + script.string() + " " + folder_->path().string();
    status_ = std::system(command.c_str());
  }
  // Deleting the object releases the folder shared by the suite; the pointer is then cleared so it
  // does not dangle.
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }

  // Empty lines are kept, so line i of the ids still belongs to line i of the corpus.
  static std::vector<std::string> lines(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<std::string> result;
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
  }

  static inline testing_support::TemporaryDirectory* folder_ = nullptr;
  // Starts as a failure value, so a run that never happened cannot pass for a success.
  static inline int status_ = -1;
};

TEST_F(SentencePieceReferenceTest, EncodesACorpusLikeTheReferenceLibrary) {
  // Stops here if training failed, as the files read below would not be there.
  ASSERT_EQ(status_, 0) << "the reference run failed (is python3-sentencepiece installed?)";
  const auto bytes = platform::files::read(*folder_ / "m.model");
  ASSERT_TRUE(bytes);
  const SentencePieceTokenizer tokenizer(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
  // The script's 300 is a soft limit for the vocabulary size, so only a lower bound is checked.
  EXPECT_GE(tokenizer.pieces().size(), 100u);
  const auto corpus = lines(*folder_ / "corpus.txt");
  const auto expected = lines(*folder_ / "ids.txt");
  ASSERT_GE(corpus.size(), 2000u);
  // The loop indexes both lists with one counter, so their sizes must agree first.
  ASSERT_EQ(corpus.size(), expected.size());
  int mismatches = 0;
  for (std::size_t i = 0; i < corpus.size(); ++i) {
    std::string ids;
    // Joins the ids with single spaces, the format the script writes, so that whole lines can be
    // compared as text.
    for (const int id : tokenizer.encode(corpus[i])) ids += (ids.empty() ? "" : " ") + std::to_string(id);
    // The counter grows only when the ids differ. The first five differences are printed, the rest
    // only counted, which keeps the output short if everything breaks.
    if (ids != expected[i] && ++mismatches <= 5)
      ADD_FAILURE() << corpus[i] << "\n  ours: " << ids << "\n  reference: " << expected[i];
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace rivulet
