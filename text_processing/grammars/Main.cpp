// The grammar generator: builds one language's grammars and writes each as a gzip member
// named after its file ("en_classify.fst"), ready to be embedded in the executable.
// Usage: grammar-generator <language code> <output folder>
#include <fst/vector-fst.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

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

bool writeMember(const Fst& fst, const std::string& folder, const std::string& fileName) {
  std::ostringstream binary;
  if (!fst.Write(binary, ::fst::FstWriteOptions(fileName))) return false;
  const std::string member = gzipMember(binary.str(), fileName);
  if (member.empty()) return false;
  std::ofstream file(folder + "/" + fileName + ".gz", std::ios::binary);
  file.write(member.data(), static_cast<std::streamsize>(member.size()));
  std::cout << fileName << ": " << fst.NumStates() << " states, " << binary.str().size() << " bytes, "
            << member.size() << " compressed\n";
  return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: grammar-generator <language> <output folder>\n";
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
  std::cout << code << " built in " << seconds << " s\n";
  return ok ? 0 : 1;
}
