/*
 * Builds a small lexicon and its auxiliary JSON in memory and writes them as a pair of resource
 * files. lexiconText supplies tab-separated rows, rawDeflate packs them, and auxJson stays plain
 * text on disk. writeResources joins the three, while a test that needs odd input can call the
 * text functions or the packer alone. Nothing is kept between calls, so repeated calls give the
 * same texts.
 */
#include "tests/Rivulet/tts/luxtts/support/LuxTtsLexiconFixture.hpp"

#include <zlib.h>

#include <stdexcept>

#include "Rivulet/tts/luxtts/LuxTtsLexicon.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace rivulet::luxtts_testing {

std::string rawDeflate(std::string_view text) {
  z_stream stream{};
  // Negative window bits make zlib leave out its header and checksum trailer, which is what makes
  // the stream raw; a positive value would put two header bytes before the data.
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  // The bound is taken after deflateInit2 because it depends on the stream's settings. It covers
  // the worst case for one pass, so a single deflate call can finish without a loop that grows the
  // buffer.
  std::string out(deflateBound(&stream, static_cast<uLong>(text.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  // The status is kept and tested only after deflateEnd, so zlib's state is freed on the throwing
  // path too.
  const int status = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (status != Z_STREAM_END) throw std::runtime_error("deflate");
  return out;
}

// Columns: word, mid, final, unstr, vowel, pause, start, r.
std::string lexiconText() {
  // Trailing columns may be left out, and an empty one holds its place: "go" has four tabs after
  // mid, so its second form lands in pause. The capital letters at the end of some forms (F, V, P,
  // S, R) show which column a reading came from. "WRONG" for "fbi" can't pass for a reading, so a
  // result that contains it shows that the row was used.
  return "hello\th\u0259l\u02C8o\u028A\n"
         "world\tw\u02C8\u025C\u02D0ld\n"
         "hi\th\u02C8a\u026A\n"
         "bye\tb\u02C8a\u026A\n"
         "wait\tw\u02C8e\u026At\n"
         "what\tw\u02C8\u028Ct\n"
         "now\tn\u02C8a\u028A\n"
         "example\t\u026A\u0261z\u02C8\u00E6mp\u0259l\n"
         "com\tk\u02C8\u0251\u02D0m\n"
         "wow\tw\u02C8a\u028A\n"
         "great\t\u0261\u0279\u02C8e\u026At\n"
         "a\t\u02C8e\u026A\n"
         "b\tb\u02C8i\u02D0\n"
         "x\t\u02C8\u025Bks\n"
         "y\tw\u02C8a\u026A\n"
         "well\tw\u02C8\u025Bl\n"
         "known\tn\u02C8o\u028An\n"
         "x-ray\t\u02C8\u025Bks\u0279e\u026A\n"
         "covid\tk\u02C8o\u028Av\u026Ad\n"
         "don't\td\u02C8o\u028Ant\n"
         "tis\tt\u02C8\u026Az\n"
         "it's\t\u026Ats\n"
         "two\tt\u02C8u\u02D0\n"
         "we\tw\u02C8i\u02D0\n"
         "go\t\u0261\u02C8o\u028A\t\t\t\t\u0261\u02C8o\u028AP\n"
         "went\tw\u02C8\u025Bnt\t\t\t\tw\u02C8\u025BntP\n"
         "but\tb\u02C8\u028Ct\n"
         "home\th\u02C8o\u028Am\n"
         "that\t\u00F0\u00E6t\t\t\u00F0\u0259t\t\u00F0\u00E6\u027E\n"
         "for\tf\u0254\u02D0\t\tf\u0259\tf\u0254\u02D0\u0279\n"
         "apple\t\u00E6p\u0259l\n"
         "red\t\u0279\u02C8\u025Bd\n"
         "car\tk\u02C8\u0251\u02D0\tk\u02C8\u0251\u02D0F\t\tk\u02C8\u0251\u02D0V\t\tk\u02C8\u0251\u02D0S\tk"
         "\u02C8\u0251\u02D0R\n"
         "read\t\u0279\u02C8i\u02D0dM\n"
         "had\th\u02C8\u00E6d\n"
         "to\tt\u0259\n"
         "really\t\u0279\u02C8\u026Ali\n"
         "quickly\tkw\u02C8\u026Akli\n"
         "nasa\tn\u02C8\u00E6s\u0259\n"
         "fbi\tWRONG\n"
         "dog\td\u02C8\u0254\u0261\n"
         "bus\tb\u02C8\u028Cs\n"
         "cat\tk\u02C8\u00E6t\n"
         "of\t\u028Cv\n"
         "course\tk\u02C8\u0254\u02D0\u0279s\n"
         "not\tn\u02C8\u0251\u02D0t\n"
         "and\t\u00E6nd\n"
         "so\ts\u02C8o\u028A\n"
         "on\t\u02C8\u0251\u02D0n\n"
         "thank\t\u03B8\u02C8\u00E6\u014Bk\n"
         "you\tj\u02C8u\u02D0\n";
}

std::string auxJson() {
  return R"({
  "phrases": {
    "of course": {"mid": "\u028Cvk\u02C8\u0254\u02D0\u0279s"},
    "of course not": {"mid": "\u028Cvk\u0254\u02D0\u0279sn\u02C8\u0251\u02D0t"},
    "go home": {"mid": "\u0261o\u028Ah\u02C8o\u028Am"},
    "and so on": {"final": "\u00E6nds\u0259\u028A\u02C8\u0251\u02D0n"},
    "thank you": {"start": "\u03B8\u02C8\u00E6\u014Bkju\u02D0", "flags": ["$atend"]}
  },
  "homographs": {"read": {"verb": "\u0279\u02C8i\u02D0d", "past": "\u0279\u02C8\u025Bd"}},
  "flag_sets": {
    "pastf": ["had"], "verbf": ["to"], "verbextend": ["really"], "pause": ["but"],
    "allcaps": ["nasa", "fbi"], "abbrev": ["fbi"]
  },
  "letters": {"a": "\u02C8e\u026A", "b": "b\u02C8i\u02D0", "c": "s\u02C8i\u02D0", "d": "d\u02C8i\u02D0",
              "f": "\u02C8\u025Bf", "i": "\u02C8a\u026A", "o": "\u02C8o\u028A", "v": "v\u02C8i\u02D0"}
})";
}

void writeResources(const std::filesystem::path& folder) {
  testing_support::writeFile(folder / LuxTtsLexicon::lexiconFileName, rawDeflate(lexiconText()));
  testing_support::writeFile(folder / LuxTtsLexicon::auxFileName, auxJson());
}

}  // namespace rivulet::luxtts_testing
