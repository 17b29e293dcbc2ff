// The grammar generator: builds one language's grammars and writes each as a gzip member
// named after its file ("en_classify.fst"), ready to be embedded in the executable.
// Usage: grammar-generator <language code> <output folder>
#include <fst/vector-fst.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "text_processing/grammars/Languages.hpp"
#include "text_processing/grammars/Sentence.hpp"

namespace {

using grammars::Fst;

const grammars::Language* languageFor(const std::string& code) {
  if (code == "en") return &grammars::english();
  if (code == "de") return &grammars::german();
  if (code == "es") return &grammars::spanish();
  if (code == "fr") return &grammars::french();
  if (code == "zh") return &grammars::chinese();
  if (code == "ja") return &grammars::japanese();
  if (code == "hi") return &grammars::hindi();
  return nullptr;
}

// One gzip member with the file name in its header and the Unix OS byte.
std::string gzipMember(const std::string& bytes, const std::string& fileName) {
  z_stream stream{};
  if (deflateInit2(&stream, 9, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  gz_header header{};
  std::string name = fileName;
  header.name = reinterpret_cast<Bytef*>(name.data());
  header.os = 3;
  deflateSetHeader(&stream, &header);
  std::string out(deflateBound(&stream, bytes.size()) + 64 + name.size(), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return status == Z_STREAM_END ? out : std::string();
}

// Writes the member under a temporary name and renames it into place once it is whole: a
// failed or interrupted write (a full disk) leaves no partial member that a later build
// could take for a finished one, and every failure is named.
bool writeMember(const Fst& fst, const std::string& folder, const std::string& fileName) {
  std::ostringstream binary;
  if (!fst.Write(binary, ::fst::FstWriteOptions(fileName))) {
    std::cerr << fileName << ": could not serialize the transducer\n";
    return false;
  }
  const std::string member = gzipMember(binary.str(), fileName);
  if (member.empty()) {
    std::cerr << fileName << ": could not compress the transducer\n";
    return false;
  }
  const std::string path = folder + "/" + fileName + ".gz";
  // Named after the process, so that two runs into one folder never write the same file.
  const std::string partial = path + ".partial." + std::to_string(getpid());
  std::FILE* file = std::fopen(partial.c_str(), "wb");
  if (!file) {
    std::cerr << partial << ": " << std::strerror(errno) << "\n";
    return false;
  }
  const bool written = std::fwrite(member.data(), 1, member.size(), file) == member.size();
  const int writeError = errno;
  // fclose flushes what fwrite buffered: its failure is a failed write too.
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    std::cerr << partial << ": " << std::strerror(written ? errno : writeError) << "\n";
    std::remove(partial.c_str());
    return false;
  }
  if (std::rename(partial.c_str(), path.c_str()) != 0) {
    std::cerr << path << ": " << std::strerror(errno) << "\n";
    std::remove(partial.c_str());
    return false;
  }
  std::cout << fileName << ": " << fst.NumStates() << " states, " << binary.str().size() << " bytes, "
            << member.size() << " compressed\n";
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* kUsage = "usage: grammar-generator <language> <output folder>\n";
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::cout << kUsage;
    return 0;
  }
  if (argc != 3 || argv[1][0] == '-' || argv[2][0] == '-') {  // an option is neither a language nor a folder
    std::cerr << kUsage;
    return 2;
  }
  const std::string code = argv[1];
  const grammars::Language* language = languageFor(code);
  if (!language) {
    std::cerr << "unknown language " << code << "\n";
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  const grammars::LanguageFsts fsts = grammars::buildLanguage(*language);
  bool ok = writeMember(fsts.classify, argv[2], code + "_classify.fst") &&
            writeMember(fsts.verbalize, argv[2], code + "_verbalize.fst");
  if (fsts.post) ok = ok && writeMember(*fsts.post, argv[2], code + "_postprocess.fst");
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!ok) {
    std::cerr << code << ": the grammars could not be written to " << argv[2] << "\n";
    return 1;
  }
  std::cout << code << " built in " << seconds << " s\n";
  return 0;
}
