/*
 * Builds small pickle streams byte by byte and checks what pickledStorageNeeds derives from them
 * without loading a tensor. The helpers encode integers, strings and tuples, and pickled() joins
 * them into one tensor record whose fields each case overrides. One test compares the byte counts
 * of accepted records; the other expects a ModelError for records that are inconsistent, cut short
 * or use unsupported operations.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/ml/ModelError.hpp"
#include "platform/ml/detail/PickledStorages.hpp"

namespace platform::detail {
namespace {

std::string integer(std::int64_t value) {
  std::string field = "\x8a\x08";  // LONG1 of 8 bytes
  // Little-endian two's complement, lowest byte first. The unsigned cast keeps the shifts well
  // defined for negative values: -1 becomes eight 0xff bytes.
  for (int k = 0; k < 8; ++k) field += static_cast<char>(static_cast<std::uint64_t>(value) >> (8 * k));
  return field;
}

std::string text(const std::string& value) {
  std::string field = "X";
  // The opcode X takes a four-byte little-endian length, then that many bytes with no terminator.
  for (int k = 0; k < 4; ++k) field += static_cast<char>(value.size() >> (8 * k));
  return field + value;
}

std::string integers(const std::vector<std::int64_t>& values) {
  // The mark tells the closing t where the tuple starts, so an empty list still yields a valid
  // empty tuple.
  std::string tuple = "(";
  for (const auto value : values) tuple += integer(value);
  return tuple + "t";
}

// The defaults describe a 3 by 4 row-major tensor that exactly fills its storage: the last element
// lies at 2*4 + 3*1 = 11, the twelfth of 12.
struct PickledTensor {
  std::int64_t elements = 12;
  std::int64_t offset = 0;
  std::vector<std::int64_t> sizes{3, 4};
  std::vector<std::int64_t> strides{4, 1};
  std::string storageType = "FloatStorage";
  std::string rebuild = "_rebuild_tensor_v2";
};

// A tuple of one tensor as the library pickles a module's constants.
std::string pickled(const PickledTensor& tensor) {
  // The first mark opens the outer tuple, the next two the rebuild arguments and the storage's
  // tuple. Q turns the latter into a persistent load, R calls the rebuild function, and the last t
  // closes the outer tuple before the stop.
  return "\x80\x02(ctorch._utils\n" + tensor.rebuild + "\nq\x01((" + text("storage") + "ctorch\n" +
         tensor.storageType + "\n" + text("0") + text("cpu") + integer(tensor.elements) + "tQ" +
         integer(tensor.offset) + integers(tensor.sizes) + integers(tensor.strides) + "\x89)tRt.";
}

// Bytes are the storage's elements times the element width, whatever part the view covers: 12
// floats give 48, 12 halves 24, 12 quantized bytes 12.
TEST(PickledStoragesTest, TensorsWithinTheirStoragesGiveEachStoragesBytes) {
  struct Case {
    const char* name;
    PickledTensor tensor;
    std::vector<std::uint64_t> bytes;  // of the storages read
  };
  const Case cases[] = {
      {"Whole", {}, {48}},
      {"ViewAtTheEnd", {.offset = 8, .sizes = {4}, .strides = {1}}, {48}},
      {"SpacedRows", {.sizes = {2, 4}, .strides = {8, 1}}, {48}},
      {"NoElementsOverNone", {.elements = 0, .sizes = {0}, .strides = {1}}, {}},
      {"Half", {.storageType = "HalfStorage"}, {24}},
      {"Quantized", {.storageType = "QInt8Storage", .rebuild = "_rebuild_qtensor"}, {12}},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.name);
    std::vector<std::uint64_t> bytes;
    for (const auto& need : pickledStorageNeeds(pickled(item.tensor), "constants.pkl")) {
      EXPECT_EQ(need.key, "0");
      bytes.push_back(need.bytes);
    }
    // A storage without elements is expected to be left out of the list, not reported with zero
    // bytes.
    EXPECT_EQ(bytes, item.bytes);
  }
}

// With sizes {4, 4} the last element is 3*4 + 3 = 15, past 12. The huge values guard the
// arithmetic: 2^62 floats take 2^64 bytes, which would wrap to zero in 64 bits.
TEST(PickledStoragesTest, RefusesInOneLineWhatTheLibraryWouldReadPastOrCannotBeFollowed) {
  struct Case {
    const char* name;
    std::string pickle;
    const char* refusal;
  };
  // A valid stream to truncate: half of it ends inside the record, while dropping one byte removes
  // just the stop.
  const std::string whole = pickled({});
  const Case cases[] = {
      {"PastBySize", pickled({.sizes = {4, 4}}),
       "a tensor reaches past the 12 elements of its storage \"0\""},
      {"PastByOffset", pickled({.offset = 9, .sizes = {4}, .strides = {1}}), "reaches past"},
      {"PastByStride", pickled({.strides = {5, 1}}), "reaches past"},
      {"ElementsOverAnEmptyStorage", pickled({.elements = 0, .sizes = {2}, .strides = {1}}), "reaches past"},
      {"StrideOverflowing", pickled({.sizes = {8}, .strides = {std::int64_t{1} << 62}}), "reaches past"},
      {"NegativeStride", pickled({.sizes = {3}, .strides = {-1}}), "offset, sizes or strides are not valid"},
      {"NegativeOffset", pickled({.offset = -4, .sizes = {3}, .strides = {1}}), "not valid"},
      {"SizesWithoutStrides", pickled({.sizes = {3}, .strides = {}}), "not valid"},
      {"StorageOverflowing", pickled({.elements = std::int64_t{1} << 62}),
       "more bytes than memory can address"},
      {"UnknownStorageType", pickled({.storageType = "Weird\x01Storage"}),
       "storage type \"Weird\\x01Storage\""},
      {"Sparse", pickled({.rebuild = "_rebuild_sparse_tensor"}), "a sparse tensor"},
      {"CutShort", whole.substr(0, whole.size() / 2), "its pickle ends early"},
      {"NoStop", whole.substr(0, whole.size() - 1), "its pickle ends early"},
      {"UnknownOperation", "\x80\x02i__main__\nX\n.", "the operation 0x69"},
      {"EmptyStack", "\x80\x02t.", "a mark it did not set"},
      {"RecallingNothing", "\x80\x02h\x05.", "recalls a value it did not remember"},
      {"PersistentNotAStorage", "\x80\x02K\x01Q.", "loads something other than a storage"},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.name);
    try {
      pickledStorageNeeds(item.pickle, "constants.pkl");
      ADD_FAILURE() << "followed";
    } catch (const ModelError& error) {
      const std::string message = error.what();
      EXPECT_EQ(error.kind(), ModelError::Kind::loadFailed);
      // Searching backwards from position 0 matches only a prefix, so the message must start with
      // the pickle's name.
      EXPECT_EQ(message.rfind("constants.pkl: ", 0), 0u) << message;
      EXPECT_NE(message.find(item.refusal), std::string::npos) << message;
      EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
  }
}

}  // namespace
}  // namespace platform::detail
