/*
 * Builds small OpenFst binaries in memory, compresses them and checks what loadGz makes of them: a
 * usable grammar or a specific GrammarLoadError. VectorFstBytes writes the raw transducer, gzip()
 * wraps it and load() hands it to the loader, so a test can damage either layer separately. The
 * last test turns to the grammars embedded in the build and checks their gzip headers before
 * loading them.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

#include "text_processing/src/fst/EmbeddedGrammars.hpp"
#include "text_processing/src/fst/Engine.hpp"
#include "text_processing/src/fst/GrammarLoader.hpp"

namespace text_processing::fst {
namespace {

// Writes the OpenFst vector layout: header, then per state its final weight and arcs.
class VectorFstBytes {
 public:
  // Labels are plain byte values here, and next is the index of the target state. The fields are
  // written one at a time, so the struct's own memory layout does not matter.
  struct Arc {
    std::int32_t in, out;
    float weight;
    std::int32_t next;
  };

  VectorFstBytes& magic(std::int32_t value) { return put(value); }
  // Strings are stored as a 32-bit length followed by the characters, without a terminator.
  VectorFstBytes& text(const std::string& s) {
    put(static_cast<std::int32_t>(s.size()));
    bytes_ += s;
    return *this;
  }
  // Appends the value's raw bytes in host order. The field width comes from T alone, so literals
  // need an explicit type, such as put<std::int64_t>(0).
  template <typename T>
  VectorFstBytes& put(T value) {
    bytes_.append(reinterpret_cast<const char*>(&value), sizeof(value));
    return *this;
  }
  // The fields must keep this order: magic, the two type names, version, flags, properties, start
  // state, state count, arc count. The defaults are the accepted values, so a test changes only
  // the one it wants refused. The arc count stays zero even when arcs follow.
  VectorFstBytes& header(std::int64_t start, std::int64_t states, const char* type = "vector",
                         const char* arcs = "standard", std::int32_t version = 2) {
    magic(2125659606).text(type).text(arcs).put<std::int32_t>(version).put<std::int32_t>(0);
    return put<std::uint64_t>(0).put(start).put(states).put<std::int64_t>(0);
  }
  // States get their index from the order of these calls, beginning at 0. Nothing compares the
  // number of calls with the count in the header, which lets tests make the two disagree.
  VectorFstBytes& state(float finalWeight, std::initializer_list<Arc> arcs) {
    put(finalWeight).put(static_cast<std::int64_t>(arcs.size()));
    for (const auto& a : arcs) put(a.in).put(a.out).put(a.weight).put(a.next);
    return *this;
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// In the standard arc type's tropical weights infinity means that no path may end in the state; 0
// means it may end there at no cost.
constexpr float kNotFinal = std::numeric_limits<float>::infinity();

// "a" -> "b": two states, arcs deliberately written unsorted on the first.
VectorFstBytes tiny() {
  VectorFstBytes f;
  f.header(0, 2).state(kNotFinal, {{'z', 'z', 0, 1}, {'a', 'b', 0, 1}}).state(0, {});
  return f;
}

// Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
// format. The buffer is sized from deflateBound, so a single Z_FINISH call can complete the
// stream, and is then cut to the bytes written.
std::string gzip(const std::string& bytes) {
  z_stream stream{};
  deflateInit2(&stream, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, bytes.size()) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

std::variant<GrammarPtr, GrammarLoadError> load(const std::string& member) {
  return loadGz(reinterpret_cast<const std::uint8_t*>(member.data()), member.size());
}

TEST(GrammarLoaderTest, ReadsTheVectorLayoutAndSortsArcsForComposition) {
  auto loaded = load(gzip(tiny().bytes()));
  ASSERT_TRUE(std::holds_alternative<GrammarPtr>(loaded));
  EXPECT_EQ(apply(*std::get<GrammarPtr>(loaded), "a"), "b");
  EXPECT_EQ(apply(*std::get<GrammarPtr>(loaded), "z"), "z");
}

TEST(GrammarLoaderTest, DamagedMembersAreErrorsNotCrashes) {
  const std::string good = tiny().bytes();
  const std::string gz = gzip(good);
  std::string flipped = gz;
  // XOR with a nonzero value is certain to change the byte, and the middle of the member lies
  // beyond the gzip header, so the damage shows only on decompression.
  flipped[flipped.size() / 2] ^= 0x55;
  struct Case {
    const char* what;
    std::string member;
    GrammarLoadError error;
  };
  VectorFstBytes badNext, hugeStates, hugeArcs, wrongType, wrongArc, oldVersion, badStart, trailing;
  badNext.header(0, 1).state(0, {{'a', 'a', 0, 7}});
  hugeStates.header(0, std::int64_t{1} << 40);
  // The final weight and arc count are written by hand because state() would record the true
  // number of arcs.
  hugeArcs.header(0, 1).put(0.0f).put(std::int64_t{1} << 40);
  wrongType.header(0, 2, "const").state(kNotFinal, {}).state(0, {});
  wrongArc.header(0, 2, "vector", "log").state(kNotFinal, {}).state(0, {});
  oldVersion.header(0, 2, "vector", "standard", 1).state(kNotFinal, {}).state(0, {});
  badStart.header(5, 2).state(kNotFinal, {}).state(0, {});
  trailing = tiny();
  trailing.put<std::int32_t>(0);
  // The gzip rows damage the compressed bytes; the others compress a bad transducer correctly, so
  // they get past decompression. Cutting 6 bytes removes most of the 8-byte trailer with checksum
  // and length, while the compressed data stays whole.
  const Case cases[] = {
      {"empty", "", GrammarLoadError::notGzip},
      {"not gzip", "plain text", GrammarLoadError::notGzip},
      {"truncated gzip", gz.substr(0, gz.size() - 6), GrammarLoadError::notGzip},
      {"corrupted gzip", flipped, GrammarLoadError::notGzip},
      {"wrong magic", gzip(std::string("\x01\x02\x03\x04") + good.substr(4)), GrammarLoadError::notOpenFst},
      {"truncated transducer", gzip(good.substr(0, good.size() - 3)), GrammarLoadError::notOpenFst},
      {"arc past the last state", gzip(badNext.bytes()), GrammarLoadError::notOpenFst},
      {"absurd state count", gzip(hugeStates.bytes()), GrammarLoadError::notOpenFst},
      {"absurd arc count", gzip(hugeArcs.bytes()), GrammarLoadError::notOpenFst},
      {"const type", gzip(wrongType.bytes()), GrammarLoadError::notOpenFst},
      {"log arcs", gzip(wrongArc.bytes()), GrammarLoadError::notOpenFst},
      {"version 1", gzip(oldVersion.bytes()), GrammarLoadError::notOpenFst},
      {"start past the states", gzip(badStart.bytes()), GrammarLoadError::notOpenFst},
      {"bytes after the last state", gzip(trailing.bytes()), GrammarLoadError::notOpenFst},
  };
  for (const auto& c : cases) {
    auto loaded = load(c.member);
    // This must stop the test, since std::get on the wrong alternative would throw.
    ASSERT_TRUE(std::holds_alternative<GrammarLoadError>(loaded)) << c.what;
    EXPECT_EQ(std::get<GrammarLoadError>(loaded), c.error) << c.what;
  }
  EXPECT_EQ(grammarLoadErrorMessage(GrammarLoadError::notGzip), "bundled grammar is valid gzip");
  EXPECT_EQ(grammarLoadErrorMessage(GrammarLoadError::notOpenFst), "bundled grammar is valid OpenFST binary");
}

TEST(GrammarLoaderTest, EveryEmbeddedMemberIsANamedGzipMemberThatLoads) {
  for (const char* name : {"en_classify.fst", "en_verbalize.fst", "en_postprocess.fst", "de_classify.fst",
                           "de_verbalize.fst", "es_classify.fst", "es_verbalize.fst", "fr_classify.fst",
                           "fr_verbalize.fst", "zh_classify.fst", "zh_verbalize.fst", "ja_classify.fst",
                           "ja_verbalize.fst", "hi_classify.fst", "hi_verbalize.fst", "hi_postprocess.fst"}) {
    auto member = embeddedMember(name);
    // A gzip header takes 10 bytes and the trailer 8, so anything longer than 18 makes the
    // indexing below valid.
    ASSERT_GT(member.size(), 18u) << name;
    // gzip magic, deflate, FNAME flag; the OS byte 3 (Unix); the name right after the header.
    EXPECT_EQ(member[0], 0x1F) << name;
    EXPECT_EQ(member[1], 0x8B) << name;
    EXPECT_EQ(member[2], 8) << name;
    EXPECT_TRUE(member[3] & 0x08) << name;
    EXPECT_EQ(member[9], 3) << name;
    // The stored file name ends in a zero byte, which is where the string constructor stops.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(member.data() + 10)), name);
    EXPECT_TRUE(std::holds_alternative<GrammarPtr>(loadGz(member.data(), member.size()))) << name;
  }
  // A name without a member yields an empty range, not a failure.
  EXPECT_TRUE(embeddedMember("fr_postprocess.fst").empty());
}

}  // namespace
}  // namespace text_processing::fst
