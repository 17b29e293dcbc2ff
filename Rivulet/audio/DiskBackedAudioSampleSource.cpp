/*
 * Opens, measures and maps the file in the constructor, then serves sample ranges by copying out
 * of the mapping. The shared `Mapping` unmaps the memory when its last owner goes.
 */
#include "Rivulet/audio/DiskBackedAudioSampleSource.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/Error.hpp"

namespace rivulet {

struct DiskBackedAudioSampleSource::Mapping {
  void* address = nullptr;
  std::size_t bytes = 0;
  ~Mapping() {
    // The address stays null for an empty file or a failed map, when there is nothing to unmap.
    if (address) ::munmap(address, bytes);
  }
};

DiskBackedAudioSampleSource::DiskBackedAudioSampleSource(std::filesystem::path file)
    : file_(std::move(file)) {
  const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw platform::PosixError::fromErrno("open", file_.string());
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    // Captured before the close, which may change errno.
    const auto error = platform::PosixError::fromErrno("fstat", file_.string());
    ::close(fd);
    throw error;
  }
  auto mapping = std::make_shared<Mapping>();
  mapping->bytes = static_cast<std::size_t>(status.st_size);
  if (mapping->bytes > 0) {  // an empty file has nothing to map
    // Held in a local until checked: MAP_FAILED is not null, so the destructor of `Mapping` would
    // try to unmap it.
    void* address = ::mmap(nullptr, mapping->bytes, PROT_READ, MAP_PRIVATE, fd, 0);
    if (address == MAP_FAILED) {
      const auto error = platform::PosixError::fromErrno("mmap", file_.string());
      ::close(fd);
      throw error;
    }
    mapping->address = address;
  }
  ::close(fd);  // the mapping outlives the descriptor
  // Whole samples only: a file of 10 bytes counts as 2 and the last 2 bytes are ignored.
  sampleCount_ = static_cast<std::int64_t>(mapping->bytes / floatStride);
  mapping_ = std::move(mapping);
}

void DiskBackedAudioSampleSource::copySamples(float* destination, std::int64_t offset,
                                              std::int64_t count) const {
  detail::copySampleRange(static_cast<const float*>(mapping_->address), sampleCount_, destination, offset,
                          count);
}

void DiskBackedAudioSampleSource::cleanup() const {
  std::error_code ignored;
  std::filesystem::remove(file_, ignored);
}

}  // namespace rivulet
