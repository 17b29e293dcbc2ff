#include "platform/ml/detail/ArchiveRecordsCheck.hpp"

#include <fstream>

#include "platform/core/QuotedText.hpp"
#include "platform/ml/ModelError.hpp"
#include "platform/ml/detail/PickledStorages.hpp"
#include "platform/ml/detail/ZipDirectory.hpp"

namespace platform::detail {
namespace {

// The pickles the library makes tensors from, each with its records in the folder of its name.
constexpr const char* kTensorPickles[] = {"data", "constants"};

}  // namespace

void checkArchiveRecords(const std::filesystem::path& archive) {
  const std::string what = "Cannot load " + archive.string();
  const auto refuse = [&](const std::string& why) {
    throw ModelError(ModelError::Kind::loadFailed, what + ": " + why);
  };
  // The library takes a file marked "PTMF" at byte 4 for its flatbuffer format, whose tensors
  // nothing here follows, and only a file starting "PK\3\4" for a zip.
  std::string head(8, '\0');
  std::ifstream(archive, std::ios::binary).read(head.data(), static_cast<std::streamsize>(head.size()));
  if (head.substr(4) == "PTMF") refuse("it is marked as a flatbuffer model, which no model of ours is");
  if (head.substr(0, 4) != std::string("PK\3\4", 4)) refuse("not a zip file");
  ZipDirectory zip(archive);
  // Every record is looked up under the folder of the directory's first member, as the
  // library does.
  if (zip.members().empty()) refuse("the archive is empty");
  const std::string& first = zip.members().front().name;
  const std::size_t slash = first.find('/');
  if (slash == std::string::npos)
    refuse("its member " + quotedText(first) + " is not in the archive's folder");
  const std::string folder = first.substr(0, slash + 1);
  // With a model.json the library reads the archive in its oldest format instead.
  if (zip.find(folder + "model.json"))
    refuse("it is in the oldest TorchScript format, which no model of ours is");
  for (const char* name : kTensorPickles) {
    const std::string pickleName = std::string(name) + ".pkl";
    const ZipMember* pickle = zip.find(folder + pickleName);
    if (!pickle) refuse("it has no " + pickleName);
    for (const StorageNeed& need : pickledStorageNeeds(zip.read(*pickle), what + ": " + pickleName)) {
      const std::string recordName = std::string(name) + "/" + need.key;
      const ZipMember* record = zip.find(folder + recordName);
      if (!record) refuse("its record " + quotedText(recordName) + " is missing");
      if (record->size < need.bytes) {
        refuse("its record " + quotedText(recordName) + " holds " + std::to_string(record->size) +
               " bytes where its tensors need " + std::to_string(need.bytes));
      }
    }
  }
}

}  // namespace platform::detail
