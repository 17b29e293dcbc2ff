// Hostile model.pt archives are refused in one line before the tensor library reads them;
// the same archive, rewritten whole, still loads.
#include <caffe2/serialize/inline_container.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "platform/ml/Model.hpp"
#include "platform/ml/ModelError.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/ml/TorchScriptModelBuilder.hpp"

namespace platform {
namespace {

using testing_support::TemporaryDirectory;
using testing_support::TorchScriptModel;
using testing_support::writeTorchScriptModel;
using Type = MultiArrayDataType;
using Records = std::map<std::string, std::string>;

// The refusals expected below spell out sizes that follow from this count: 1000 floats of 4 bytes
// are 4000 bytes, and 3999 with one cut off. Change them together.
constexpr int kWeights = 1000;

// The sum of 1000 weights 0..999: a record of 4000 bytes whose every byte counts.
TorchScriptModel weightSumModel() {
  MultiArray weights({kWeights}, Type::float32);
  for (int i = 0; i < kWeights; ++i) weights.setValue(i, i);
  return {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    return {"y": inputs["x"] * self.weights.sum()}
)",
          .description = {.inputs = {{"x", Type::float32, {1}}}, .outputs = {{"y", Type::float32, {1}}}},
          .attributes = {{"weights", weights}}};
}

// Read in binary mode and as a whole, since the edits below work at exact byte positions.
std::string fileBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// The archive's records by their names below its folder ("data.pkl", "data/0").
Records recordsOf(const std::filesystem::path& archive) {
  caffe2::serialize::PyTorchStreamReader reader(archive.string());
  Records records;
  for (const auto& name : reader.getAllRecords()) {
    auto [data, size] = reader.getRecord(name);
    // Built with an explicit length, because a record may contain zero bytes.
    records[name] = std::string(static_cast<const char*>(data.get()), size);
  }
  return records;
}

// The records written anew by the library's own writer, as a consistent archive.
void writeRecords(const std::filesystem::path& archive, const Records& records) {
  caffe2::serialize::PyTorchStreamWriter writer(archive.string());
  for (const auto& [name, bytes] : records) {
    // The writer adds a version record of its own when it finishes, so the old one is left out.
    if (name != "version") writer.writeRecord(name, bytes.data(), bytes.size());
  }
  writer.writeEndOfFile();
}

// The archive with the central directory's sizes of `member` (the folder's "model/" and
// `name`) set to these.
std::string withClaimedSizes(std::string archive, const std::string& name, std::uint32_t storedSize,
                             std::uint32_t size) {
  const std::string member = "model/" + name;
  // Walks the headers of the central directory, each starting with this signature. Offsets count
  // from there: the two sizes at 20 and 24, the name's length at 28 and the name itself at 46.
  for (std::size_t at = archive.find("PK\x01\x02"); at != std::string::npos;
       at = archive.find("PK\x01\x02", at + 4)) {
    const std::size_t nameLength =
        static_cast<unsigned char>(archive[at + 28]) | static_cast<unsigned char>(archive[at + 29]) << 8;
    // The length is stored low byte first: "model/data/0" has 12 characters, stored as 12 and 0.
    // Comparing exactly that many bytes with the whole member name means that a name which merely
    // starts alike does not match.
    if (archive.compare(at + 46, nameLength, member) != 0) continue;
    // Only the directory's entry is changed; the member's local header and its data stay as they
    // were. `archive` is a copy, so the caller's bytes are untouched.
    std::memcpy(&archive[at + 20], &storedSize, 4);
    std::memcpy(&archive[at + 24], &size, 4);
    return archive;
  }
  // Fails the test without stopping it, so that a case whose edit found nothing cannot pass
  // unnoticed.
  ADD_FAILURE() << "no member " << member;
  return archive;
}

// One way to spoil a model: `make` is given the path of a good archive's copy and replaces that
// file.
struct HostileArchive {
  const char* name;
  std::function<void(const std::filesystem::path& archive)> make;
  const char* refusal;  // in the one-line message
};

TEST(ModelArchiveTest, HostileArchivesAreRefusedInOneLineAndTheGoodOneLoads) {
  TemporaryDirectory folder;
  const auto good = writeTorchScriptModel(folder / "Good.mlmodelc", weightSumModel());
  const std::filesystem::path goodArchive = good / "model.pt";
  const Records records = recordsOf(goodArchive);
  // The cases below edit this record by name, so the test first makes sure that it holds the
  // weights.
  ASSERT_EQ(records.at("data/0").size(), kWeights * 4u);
  // `edit` is captured by value, since the parameter is gone by the time the returned function
  // runs. `records` is captured by reference and outlives the cases; each call edits its own copy.
  const auto rewritten = [&](const std::function<void(Records&)>& edit) {
    return [&, edit](const std::filesystem::path& archive) {
      Records edited = records;
      edit(edited);
      writeRecords(archive, edited);
    };
  };
  const auto bytes = [](const std::function<std::string()>& make) {
    return [make](const std::filesystem::path& archive) { testing_support::writeFile(archive, make()); };
  };
  const std::string goodBytes = fileBytes(goodArchive);

  // The rewritten cases are consistent zip files whose records do not fit the model, so only a
  // look at the records can refuse them. The byte cases damage the container itself. The
  // flatbuffer mark replaces bytes 4 to 7 and keeps the length, so all later offsets still hold.
  // Of the false sizes, the first pair agrees but exceeds the file; the second keeps the true
  // stored size of 4000 and differs only in the other, which a stored member cannot do.
  const HostileArchive cases[] = {
      {"WeightsCutShort", rewritten([](Records& r) { r["data/0"].resize(16); }),
       "record \"data/0\" holds 16 bytes where its tensors need 4000"},
      {"WeightsOneByteShort", rewritten([](Records& r) { r["data/0"].pop_back(); }),
       "holds 3999 bytes where its tensors need 4000"},
      {"WeightsMissing", rewritten([](Records& r) { r.erase("data/0"); }), "record \"data/0\" is missing"},
      {"PickleMissing", rewritten([](Records& r) { r.erase("data.pkl"); }), "it has no data.pkl"},
      {"PickleCutShort", rewritten([](Records& r) { r["data.pkl"].resize(r["data.pkl"].size() / 2); }),
       "its pickle ends early"},
      {"OldestFormat", rewritten([](Records& r) { r["model.json"] = "{}"; }),
       "the oldest TorchScript format"},
      {"NotAZip", bytes([] { return std::string("not an archive"); }), "not a zip file"},
      {"FlatbufferMark", bytes([&] { return goodBytes.substr(0, 4) + "PTMF" + goodBytes.substr(8); }),
       "marked as a flatbuffer model"},
      {"JunkBeforeTheZip", bytes([&] { return "junk" + goodBytes; }), "not a zip file"},
      {"Empty", bytes([] { return std::string(); }), "not a zip file"},
      {"EndRecordCutOff", bytes([&] { return goodBytes.substr(0, goodBytes.size() / 2); }), "not a zip file"},
      {"MemberClaimingAHugeSize",
       bytes([&] { return withClaimedSizes(goodBytes, "data/0", 0x7fffffff, 0x7fffffff); }),
       "zip member \"model/data/0\" claims more bytes than the file holds"},
      {"StoredMemberClaimingTwoSizes",
       bytes([&] { return withClaimedSizes(goodBytes, "data/0", kWeights * 4, 0x7fffffff); }),
       "stored zip member \"model/data/0\" claims two sizes"},
  };
  for (const auto& hostile : cases) {
    SCOPED_TRACE(hostile.name);
    const auto model = folder / (std::string(hostile.name) + ".mlmodelc");
    // Each case gets its own copy of the model folder, so the good model survives for the check at
    // the end.
    std::filesystem::copy(good, model);
    hostile.make(model / "model.pt");
    try {
      // Only a ModelError is caught: an exception of another type, say one from the tensor
      // library, leaves the test and fails it.
      Model::load(model);
      ADD_FAILURE() << "loaded";
    } catch (const ModelError& error) {
      const std::string message = error.what();
      EXPECT_EQ(error.kind(), ModelError::Kind::loadFailed);
      EXPECT_NE(message.find(hostile.refusal), std::string::npos) << message;
      EXPECT_EQ(message.find('\n'), std::string::npos) << message;
      EXPECT_LT(message.size(), 400u) << message;
    }
  }

  // The library's writer makes the same archive again: the refusals above are of the edits.
  const auto same = folder / "Same.mlmodelc";
  std::filesystem::copy(good, same);
  // An edit that changes nothing still goes through reading and writing, as the spoiled archives
  // did.
  rewritten([](Records&) {})(same / "model.pt");
  for (const auto& path : {good, same}) {
    MultiArray x({1}, Type::float32);
    x.setValue(0, 2);
    const auto output = Model::load(path)->prediction(DictionaryFeatureProvider({{"x", x}}));
    // The weights 0 to 999 sum to 499500, and an input of 2 doubles that to 999000. Both are whole
    // numbers small enough for float to hold exactly, so plain equality is right.
    EXPECT_EQ(output.featureValue("y")->value(0), 2.0 * (kWeights - 1) * kWeights / 2);
  }
}

}  // namespace
}  // namespace platform
