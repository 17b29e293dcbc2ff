// What the tensors of one pickle of a TorchScript archive (data.pkl, constants.pkl) need of
// their storage records, read by following the pickle's stack without making any object.
//
// The tensor library makes each storage as long as its pickle says (elements times element
// size) over whatever the storage's record holds, and a tensor over it with the offset,
// sizes and strides the pickle gives, checking neither: a record cut short, or a tensor
// reaching past its storage, has its weights read from the heap beyond. Plain function.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::detail {

struct StorageNeed {
  std::string key;          // the record's name under the pickle's folder ("0" for data/0)
  std::uint64_t bytes = 0;  // its storage's length, which its tensors lie within
};

// One entry per storage the pickle loads (a storage of no elements reads no record and is
// left out). Throws ModelError(loadFailed) "<what>: ..." in one line for a pickle this cannot
// follow (an operation the tensor library does not write, a stack or memo used wrongly), a
// storage of an unknown element type or of more bytes than memory can address, a sparse
// tensor, and a tensor whose offset, sizes and strides reach past its storage.
std::vector<StorageNeed> pickledStorageNeeds(std::string_view pickle, const std::string& what);

}  // namespace platform::detail
