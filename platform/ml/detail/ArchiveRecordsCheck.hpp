// The check of a TorchScript archive's storage records made before the tensor library opens
// it: a model folder may come from a download, and the library reads a tensor's weights
// wherever its pickle says, past the end of a record cut short too. Plain function.
//
// Design: the file must be a zip as the library tells formats (not its flatbuffer nor its
// oldest format, whose tensors this does not follow), its zip directory is read
// (ZipDirectory.hpp), then the two pickles the library loads
// tensors from, data.pkl and constants.pkl, are followed without making objects
// (PickledStorages.hpp): every storage the library would read must have its record under the
// pickle's folder ("data/0"), holding at least the storage's bytes, and every tensor must
// lie within its storage. Nothing of the library runs before this has passed.
#pragma once

#include <filesystem>

namespace platform::detail {

// Throws ModelError(loadFailed) "Cannot load <archive>: <why>" in one line.
void checkArchiveRecords(const std::filesystem::path& archive);

}  // namespace platform::detail
