/*
 * Decodes a compressed grammar in two steps, gzip to bytes and bytes to a sealed grammar, and
 * returns an error value when either step fails. The parser reads the fields strictly in file
 * order through one cursor whose failure is sticky, so several reads can share one check. State
 * and arc counts are compared with the bytes left before anything is reserved for them. Arcs are
 * put in order before sealing, because sealing empties the transducer.
 */
#include "text_processing/src/fst/GrammarLoader.hpp"

#include <fst/arcsort.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "text_processing/src/fst/detail/GrammarFst.hpp"

namespace text_processing::fst {

namespace {

constexpr std::int32_t kMagic = 2125659606;
constexpr std::size_t kInflateChunk = 32768;

// Reads little-endian fields from the inflated bytes; any read past the end marks it failed.
class ByteReader {
 public:
  explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}

  template <typename T>
  T read() {
    T value{};
    // pos_ never passes the size, so the subtraction cannot wrap. Once failed, later reads return
    // zero and leave the position alone.
    if (failed_ || bytes_.size() - pos_ < sizeof(T)) {
      failed_ = true;
      return value;
    }
    std::memcpy(&value, bytes_.data() + pos_, sizeof(T));
    pos_ += sizeof(T);
    return value;
  }

  // Reads a 32-bit length and then that many characters: "vector" takes 10 bytes, 4 for the length
  // and 6 for the text.
  std::string readString() {
    auto length = read<std::int32_t>();
    if (failed_ || length < 0 || static_cast<std::size_t>(length) > remaining()) {
      failed_ = true;
      return {};
    }
    std::string text(bytes_.substr(pos_, static_cast<std::size_t>(length)));
    pos_ += static_cast<std::size_t>(length);
    return text;
  }

  std::size_t remaining() const { return bytes_.size() - pos_; }
  bool failed() const { return failed_; }

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
  bool failed_ = false;
};

// Bytes per state and per arc in the file: a weight and an arc count; two labels, a weight
// and a next state.
constexpr std::size_t kStateBytes = 4 + 8;
constexpr std::size_t kArcBytes = 4 + 4 + 4 + 4;

}  // namespace

// The messages name the expectation that did not hold, not the failure itself.
std::string_view grammarLoadErrorMessage(GrammarLoadError error) {
  switch (error) {
    case GrammarLoadError::notGzip:
      return "bundled grammar is valid gzip";
    case GrammarLoadError::notOpenFst:
      return "bundled grammar is valid OpenFST binary";
  }
  return "bundled grammar is valid OpenFST binary";
}

std::variant<std::string, GrammarLoadError> inflateMember(const std::uint8_t* member, std::size_t size) {
  z_stream stream{};
  // 16 + MAX_WBITS: a gzip header and trailer, checked by zlib (CRC and length included).
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return GrammarLoadError::notGzip;
  stream.next_in = const_cast<Bytef*>(member);
  stream.avail_in = static_cast<uInt>(size);
  std::string out;
  unsigned char buffer[kInflateChunk];
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = buffer;
    stream.avail_out = sizeof(buffer);
    status = inflate(&stream, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) break;
    out.append(reinterpret_cast<const char*>(buffer), sizeof(buffer) - stream.avail_out);
    // A full buffer may mean that zlib still holds output, so used-up input counts as truncation
    // only when there was room left.
    if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) {
      status = Z_DATA_ERROR;  // truncated: input is used up before the member's end
    }
  }
  // Errors inside the loop break rather than return, so that zlib's state is released here for
  // them too.
  inflateEnd(&stream);
  if (status != Z_STREAM_END) return GrammarLoadError::notGzip;
  return out;
}

std::variant<GrammarPtr, GrammarLoadError> parseVectorFst(std::string_view bytes) {
  ByteReader in(bytes);
  const auto bad = GrammarLoadError::notOpenFst;
  if (in.read<std::int32_t>() != kMagic) return bad;
  if (in.readString() != "vector") return bad;
  if (in.readString() != "standard") return bad;
  auto version = in.read<std::int32_t>();
  in.read<std::int32_t>();   // flags: no symbol tables in our members
  in.read<std::uint64_t>();  // properties: informational
  auto start = in.read<std::int64_t>();
  auto numStates = in.read<std::int64_t>();
  in.read<std::int64_t>();  // number of arcs: not relied upon
  if (in.failed() || version < 2 || numStates < 0) return bad;
  // Dividing avoids the overflow that multiplying a huge count could cause. With 1200 bytes left,
  // at most 100 states of 12 bytes pass.
  if (static_cast<std::uint64_t>(numStates) > in.remaining() / kStateBytes) return bad;
  // A start of -1 means no start state and is accepted only when there are no states; the engine
  // then returns nothing for any text.
  if (start < -1 || start >= numStates || (numStates > 0 && start < 0)) return bad;

  GrammarPtr owner(new Grammar);
  auto* grammar = &owner->fst;
  grammar->ReserveStates(static_cast<int>(numStates));
  for (std::int64_t s = 0; s < numStates; ++s) grammar->AddState();
  if (start >= 0) grammar->SetStart(static_cast<int>(start));
  for (std::int64_t s = 0; s < numStates; ++s) {
    auto finalWeight = in.read<float>();
    auto numArcs = in.read<std::int64_t>();
    if (in.failed() || numArcs < 0 || static_cast<std::uint64_t>(numArcs) > in.remaining() / kArcBytes)
      return bad;
    // A NaN would make the search's less-than comparisons false. Positive infinity is allowed: it
    // marks a state that does not accept.
    if (std::isnan(finalWeight)) return bad;
    const int state = static_cast<int>(s);
    grammar->SetFinal(state, ::fst::TropicalWeight(finalWeight));
    grammar->ReserveArcs(state, static_cast<std::size_t>(numArcs));
    for (std::int64_t a = 0; a < numArcs; ++a) {
      auto ilabel = in.read<std::int32_t>();
      auto olabel = in.read<std::int32_t>();
      auto weight = in.read<float>();
      auto next = in.read<std::int32_t>();
      // The engine uses the next state as an index, so it must lie within the declared number of
      // states.
      if (in.failed() || ilabel < 0 || olabel < 0 || next < 0 || next >= numStates || std::isnan(weight))
        return bad;
      grammar->AddArc(state, ::fst::StdArc(ilabel, olabel, ::fst::TropicalWeight(weight), next));
    }
  }
  // Leftover bytes mean that the counts did not describe the whole input.
  if (in.failed() || in.remaining() != 0) return bad;
  // Composition matches on sorted input labels; a member written unsorted still works.
  if (grammar->Properties(::fst::kILabelSorted, true) != ::fst::kILabelSorted) {
    ::fst::ArcSort(grammar, ::fst::ILabelCompare<::fst::StdArc>());
  }
  if (!seal(*owner)) return bad;
  return owner;
}

// The parser only views the inflated string, which lives until this function returns; the grammar
// holds its own copies of the values.
std::variant<GrammarPtr, GrammarLoadError> loadGz(const std::uint8_t* member, std::size_t size) {
  if (!member) return GrammarLoadError::notGzip;
  auto inflated = inflateMember(member, size);
  if (auto* error = std::get_if<GrammarLoadError>(&inflated)) return *error;
  return parseVectorFst(std::get<std::string>(inflated));
}

}  // namespace text_processing::fst
