#include <gtest/gtest.h>
#include <link.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

// The unwinder's own lookup of the entry that describes a piece of code (libgcc).
extern "C" {
struct dwarf_eh_bases {
  void* tbase;
  void* dbase;
  void* func;
};
const void* _Unwind_Find_FDE(void* pc, dwarf_eh_bases* bases);
}

namespace rivulet {
namespace {

// Reads the pointer encodings of the unwind tables.
struct EncodedReader {
  const std::uint8_t* at;

  template <typename T>
  T fixed() {
    T value;
    std::memcpy(&value, at, sizeof value);
    at += sizeof value;
    return value;
  }

  std::uint64_t uleb() {
    std::uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
      const std::uint8_t byte = *at++;
      value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
      if (!(byte & 0x80)) return value;
    }
  }

  std::int64_t sleb() {
    std::int64_t value = 0;
    int shift = 0;
    std::uint8_t byte;
    do {
      byte = *at++;
      value |= static_cast<std::int64_t>(byte & 0x7f) << shift;
      shift += 7;
    } while (byte & 0x80);
    if (shift < 64 && (byte & 0x40)) value |= -(std::int64_t{1} << shift);
    return value;
  }

  // A pointer in `encoding`: absolute or relative to where it is stored.
  std::uintptr_t pointer(std::uint8_t encoding) {
    const auto field = reinterpret_cast<std::uintptr_t>(at);
    std::uintptr_t value = 0;
    switch (encoding & 0x0f) {
      case 0x00:
        value = fixed<std::uintptr_t>();
        break;
      case 0x01:
        value = uleb();
        break;
      case 0x02:
        value = fixed<std::uint16_t>();
        break;
      case 0x03:
        value = fixed<std::uint32_t>();
        break;
      case 0x04:
        value = fixed<std::uint64_t>();
        break;
      case 0x09:
        value = static_cast<std::uintptr_t>(sleb());
        break;
      case 0x0a:
        value = static_cast<std::uintptr_t>(fixed<std::int16_t>());
        break;
      case 0x0b:
        value = static_cast<std::uintptr_t>(fixed<std::int32_t>());
        break;
      case 0x0c:
        value = static_cast<std::uintptr_t>(fixed<std::int64_t>());
        break;
      default:
        ADD_FAILURE() << "unknown pointer encoding " << int(encoding);
        return 0;
    }
    if ((encoding & 0x70) == 0x10)
      value += field;
    else if ((encoding & 0xf0) != 0)
      ADD_FAILURE() << "unknown pointer base " << int(encoding);
    return value;
  }
};

// The encoding of the code addresses in the entries that use the common entry at `cie`.
std::uint8_t addressEncoding(const std::uint8_t* cie) {
  EncodedReader reader{cie + 8};  // past the length and the id
  const std::uint8_t version = reader.fixed<std::uint8_t>();
  const char* augmentation = reinterpret_cast<const char*>(reader.at);
  reader.at += std::strlen(augmentation) + 1;
  if (version >= 4) reader.at += 2;  // address and segment size
  reader.uleb();                     // code alignment
  reader.sleb();                     // data alignment
  if (version == 1)
    reader.at += 1;
  else
    reader.uleb();  // return address column
  if (augmentation[0] != 'z') return 0;
  reader.uleb();
  for (const char* c = augmentation + 1; *c; ++c) {
    if (*c == 'R') return reader.fixed<std::uint8_t>();
    if (*c == 'L') reader.at += 1;
    if (*c == 'P') reader.pointer(reader.fixed<std::uint8_t>());
  }
  return 0;
}

struct Executable {
  std::uintptr_t loadAddress = 0;
  const std::uint8_t* searchTable = nullptr;  // .eh_frame_hdr
  std::uintptr_t segmentEnd = 0;              // of the segment holding the unwind entries
};

Executable thisExecutable() {
  Executable executable;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        auto& found = *static_cast<Executable*>(data);
        found.loadAddress = info->dlpi_addr;
        for (int i = 0; i < info->dlpi_phnum; ++i)
          if (info->dlpi_phdr[i].p_type == PT_GNU_EH_FRAME)
            found.searchTable =
                reinterpret_cast<const std::uint8_t*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& segment = info->dlpi_phdr[i];
          const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
          const auto table = reinterpret_cast<std::uintptr_t>(found.searchTable);
          if (segment.p_type == PT_LOAD && table >= start && table < start + segment.p_memsz)
            found.segmentEnd = start + segment.p_memsz;
        }
        return 1;  // the first object is the executable
      },
      &executable);
  return executable;
}

// An exception leaving a function is unwound with the entry the unwinder finds for its code.
// Should the search table miss one (two entries starting at one address, the table keeping
// the wrong one), the exception aborts the process instead of reaching its handler.
TEST(UnwindTablesTest, TheUnwinderFindsEveryFunctionsEntryFromItsCode) {
  const Executable executable = thisExecutable();
  ASSERT_NE(executable.searchTable, nullptr);
  ASSERT_EQ(executable.searchTable[0], 1) << "search table version";
  EncodedReader reader{executable.searchTable + 4};
  const std::uint8_t* entry =
      reinterpret_cast<const std::uint8_t*>(reader.pointer(executable.searchTable[1]));

  std::size_t checked = 0;
  std::vector<std::uintptr_t> missed;
  while (reinterpret_cast<std::uintptr_t>(entry) + 4 <= executable.segmentEnd) {
    EncodedReader record{entry};
    const std::uint32_t length = record.fixed<std::uint32_t>();
    if (length == 0) break;  // the terminator
    ASSERT_NE(length, 0xffffffffu) << "64-bit entries are not made for this code";
    const std::uint8_t* next = record.at + length;
    const std::uint8_t* cieField = record.at;
    const std::uint32_t cieOffset = record.fixed<std::uint32_t>();
    if (cieOffset != 0) {
      const std::uint8_t encoding = addressEncoding(cieField - cieOffset);
      const std::uintptr_t begin = record.pointer(encoding);
      const std::uintptr_t range = record.pointer(encoding & 0x0f);
      if (range > 0) {
        for (const std::uintptr_t pc : {begin, begin + range - 1}) {
          dwarf_eh_bases bases{};
          if (!_Unwind_Find_FDE(reinterpret_cast<void*>(pc), &bases) ||
              reinterpret_cast<std::uintptr_t>(bases.func) != begin) {
            missed.push_back(begin - executable.loadAddress);
            break;
          }
        }
        ++checked;
      }
    }
    entry = next;
  }
  ASSERT_GT(checked, 1000u) << "the walk of the unwind entries stopped early";
  std::ostringstream offsets;
  for (const std::uintptr_t offset : missed) offsets << " 0x" << std::hex << offset;
  EXPECT_TRUE(missed.empty()) << "the unwinder misses the entries of the functions at" << offsets.str()
                              << " (offsets in the executable, nm -C names them)";
}

}  // namespace
}  // namespace rivulet
