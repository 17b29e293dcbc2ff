/*
 * Scans a zip file's tail backwards for the end record, takes the directory's place and member
 * count from it or from a zip64 end record, then walks the directory entry by entry. Each entry is
 * checked against the directory's bounds and its own local header before it joins members_. Fields
 * decodes bytes already in memory, readAt fetches them from the file, and refuse turns a failed
 * check into a ModelError, so a finished object lists only members that passed. read later seeks
 * the same stream to the offset computed here.
 */
#include "platform/ml/detail/ZipDirectory.hpp"

#include <algorithm>
#include <cctype>

#include "platform/core/QuotedText.hpp"
#include "platform/ml/ModelError.hpp"

namespace platform::detail {
namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;
constexpr std::size_t kLongestComment = 0xffff;
constexpr std::uint16_t kZip64Extra = 0x0001;
constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;
// Deflate expands at most 1032 to 1; a member claiming more is lying about its size.
constexpr std::uint64_t kDeflateRatio = 1032;
// Far above a directory of any model's records (each tensor is one), far below memory.
constexpr std::uint64_t kLongestDirectory = std::uint64_t{64} << 20;

// Little-endian fields of a header held in memory, each read checked against its end.
class Fields {
 public:
  Fields(const std::string& bytes, std::size_t at) : bytes_(bytes), at_(at) {}
  // Compares at_ with the size first, so the subtraction cannot wrap when a skip has gone past the
  // end.
  bool has(std::size_t count) const { return at_ <= bytes_.size() && bytes_.size() - at_ >= count; }
  // Does not call has itself: the caller must know that width bytes (at most 8) remain. The bytes
  // 50 4b 05 06 give 0x06054b50, the first byte being the lowest.
  std::uint64_t take(std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t k = 0; k < width; ++k)
      value |= std::uint64_t{static_cast<unsigned char>(bytes_[at_ + k])} << (8 * k);
    at_ += width;
    return value;
  }
  void skip(std::size_t count) { at_ += count; }
  std::string text(std::size_t count) {
    std::string value = bytes_.substr(at_, count);
    at_ += count;
    return value;
  }
  std::size_t at() const { return at_; }

 private:
  // A reference, so the string must outlive this object, as locatorBytes and localBytes do below.
  const std::string& bytes_;
  std::size_t at_;
};

std::string lowered(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return name;
}

}  // namespace

ZipDirectory::ZipDirectory(const std::filesystem::path& path) : path_(path), file_(path, std::ios::binary) {
  const auto refuse = [&](const std::string& why) {
    throw ModelError(ModelError::Kind::loadFailed, "Cannot load " + path_.string() + ": " + why);
  };
  std::error_code error;
  // The error_code overload does not throw for a missing file, so that case also ends in refuse.
  const std::uint64_t fileSize = std::filesystem::file_size(path_, error);
  if (!file_ || error) refuse("cannot be read");
  const auto readAt = [&](std::uint64_t offset, std::uint64_t count) {
    // Testing the offset first keeps the subtraction from wrapping. In a file of 100 bytes, offset
    // 90 with count 20 is refused, since only 10 bytes remain.
    if (offset > fileSize || fileSize - offset < count) refuse("not a zip file (cut short)");
    std::string bytes(count, '\0');
    file_.seekg(static_cast<std::streamoff>(offset));
    file_.read(bytes.data(), static_cast<std::streamsize>(count));
    if (!file_) refuse("cannot be read");
    return bytes;
  };

  // The end record is the last one in the file's final 64 KiB (its comment may follow it).
  const std::uint64_t tailSize = std::min<std::uint64_t>(fileSize, kEndSize + kLongestComment);
  const std::uint64_t tailStart = fileSize - tailSize;
  const std::string tail = readAt(tailStart, tailSize);
  std::size_t end = std::string::npos;
  // The first position tried is the last one where a whole end record fits: for a tail of 100
  // bytes, at starts at 79 and is 78 inside the loop. A tail under 22 bytes starts at 0, so the
  // loop never runs.
  for (std::size_t at = tail.size() >= kEndSize ? tail.size() - kEndSize + 1 : 0; at-- > 0;) {
    if (Fields(tail, at).take(4) == kEndSignature) {
      end = at;
      break;
    }
  }
  if (end == std::string::npos) refuse("not a zip file");
  Fields record(tail, end + 4);
  // Passes the two disk numbers and this disk's own entry count to reach the total count.
  record.skip(6);
  std::uint64_t count = record.take(2);
  std::uint64_t directorySize = record.take(4);
  std::uint64_t directoryOffset = record.take(4);
  // The directory must end at or before this offset; it moves back to the zip64 end record when
  // one is used.
  std::uint64_t endOffset = tailStart + end;
  // As the tensor library's zip reader does, a zip64 end record found through its locator
  // takes the place of the plain one's fields.
  bool zip64Found = false;
  // Without room for both zip64 structures there is nothing to look for, and the subtraction below
  // would wrap.
  if (endOffset >= kZip64LocatorSize + kZip64EndSize) {
    const std::string locatorBytes = readAt(endOffset - kZip64LocatorSize, kZip64LocatorSize);
    Fields locator(locatorBytes, 0);
    if (locator.take(4) == kZip64LocatorSignature) {
      locator.skip(4);
      const std::uint64_t zip64End = locator.take(8);
      if (zip64End > endOffset - kZip64LocatorSize) refuse("its zip64 end record lies past its locator");
      const std::string zip64Bytes = readAt(zip64End, kZip64EndSize);
      Fields zip64(zip64Bytes, 0);
      if (zip64.take(4) == kZip64EndSignature) {
        zip64.skip(28);
        count = zip64.take(8);
        directorySize = zip64.take(8);
        directoryOffset = zip64.take(8);
        endOffset = zip64End;
        zip64Found = true;
      }
    }
  }
  if (!zip64Found && (count == 0xffff || directorySize == 0xffffffff || directoryOffset == 0xffffffff))
    refuse("not a zip file (no zip64 end record)");
  if (directoryOffset > endOffset || endOffset - directoryOffset < directorySize)
    refuse("its zip directory lies past the end of the file");
  if (directorySize > kLongestDirectory) refuse("its zip directory is larger than any model's");
  // An entry takes at least 46 bytes, so a directory of 460 bytes can list at most 10. Dividing
  // avoids the overflow that count * 46 could have.
  if (count > directorySize / kCentralSize) refuse("its zip directory lists more members than it holds");

  const std::string directory = readAt(directoryOffset, directorySize);
  Fields entry(directory, 0);
  for (std::uint64_t k = 0; k < count; ++k) {
    if (!entry.has(kCentralSize) || entry.take(4) != kCentralSignature)
      refuse("its zip directory is damaged");
    ZipMember member;
    entry.skip(6);
    member.method = static_cast<std::uint16_t>(entry.take(2));
    entry.skip(8);
    member.storedSize = entry.take(4);
    member.size = entry.take(4);
    const std::size_t nameLength = entry.take(2);
    const std::size_t extraLength = entry.take(2);
    const std::size_t commentLength = entry.take(2);
    entry.skip(8);
    std::uint64_t localOffset = entry.take(4);
    if (!entry.has(nameLength + extraLength + commentLength)) refuse("its zip directory is damaged");
    member.name = entry.text(nameLength);
    // Sizes and offset too large for their fields are in the zip64 extra field, in this order.
    const std::size_t extraEnd = entry.at() + extraLength;
    // Walks blocks of a 2-byte id, a 2-byte length and the data. A remainder under 4 bytes is no
    // block and is skipped after the loop.
    while (entry.at() + 4 <= extraEnd) {
      const auto id = static_cast<std::uint16_t>(entry.take(2));
      const std::size_t length = entry.take(2);
      if (entry.at() + length > extraEnd) refuse("its zip directory is damaged");
      const std::size_t next = entry.at() + length;
      if (id == kZip64Extra) {
        for (std::uint64_t* field : {&member.size, &member.storedSize, &localOffset}) {
          // Only a field that is all ones has a value in the block. If just localOffset is, the
          // block's first 8 bytes are the offset, not a size.
          if (*field != 0xffffffff) continue;
          if (entry.at() + 8 > next) refuse("its zip directory is damaged");
          *field = entry.take(8);
        }
      }
      // Jumps over a block with another id, or what is left of this one, to the next block.
      entry.skip(next - entry.at());
    }
    entry.skip(extraEnd - entry.at() + commentLength);

    const std::string quoted = quotedText(member.name);
    // The index is the one push_back gives this member at the end of the pass; everything in
    // between either throws or leaves members_ alone.
    if (!byName_.emplace(lowered(member.name), members_.size()).second)
      refuse("its zip member " + quoted + " is there twice");
    if (member.method != kStored && member.method != kDeflated)
      refuse("its zip member " + quoted + " is compressed in an unknown way");
    if (member.method == kStored && member.storedSize != member.size)
      refuse("its stored zip member " + quoted + " claims two sizes");
    // Dividing instead of multiplying avoids overflow and rounds in the member's favour: with 10
    // stored bytes a size of 11351 passes and 11352 is refused.
    if (member.method == kDeflated && member.size / kDeflateRatio > member.storedSize)
      refuse("its zip member " + quoted + " claims more bytes than it can hold");
    if (localOffset > directoryOffset || directoryOffset - localOffset < kLocalSize)
      refuse("its zip member " + quoted + " lies past the end of the file");
    const std::string localBytes = readAt(localOffset, kLocalSize);
    Fields local(localBytes, 0);
    if (local.take(4) != kLocalSignature) refuse("its zip member " + quoted + " has no header");
    // Passes the local copies of method, checksum and sizes; the directory's values are the ones
    // used.
    local.skip(22);
    const std::uint64_t localNameLength = local.take(2);
    const std::uint64_t localExtraLength = local.take(2);
    // The local name and extra lengths can differ from the directory's, so the data is located
    // with these. A header at 0 with a name of 8 and an extra field of 20 puts the data at 58.
    member.dataOffset = localOffset + kLocalSize + localNameLength + localExtraLength;
    if (member.dataOffset > directoryOffset || directoryOffset - member.dataOffset < member.storedSize)
      refuse("its zip member " + quoted + " claims more bytes than the file holds");
    members_.push_back(std::move(member));
  }
}

// The pointer leads into members_, which no method changes after construction.
const ZipMember* ZipDirectory::find(const std::string& name) const {
  const auto found = byName_.find(lowered(name));
  return found == byName_.end() ? nullptr : &members_[found->second];
}

// Takes a member of this same directory, as its offset and size are not checked again. It moves
// the shared stream position, so calls must not overlap.
std::string ZipDirectory::read(const ZipMember& member) {
  if (member.method != kStored) {
    throw ModelError(ModelError::Kind::loadFailed, "Cannot load " + path_.string() + ": its zip member " +
                                                       quotedText(member.name) + " is compressed");
  }
  std::string bytes(member.size, '\0');
  file_.seekg(static_cast<std::streamoff>(member.dataOffset));
  file_.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file_)
    throw ModelError(ModelError::Kind::loadFailed, "Cannot load " + path_.string() + ": cannot be read");
  return bytes;
}

}  // namespace platform::detail
