/*
 * Computes SHA-256 digests with OpenSSL and writes them as lowercase hexadecimal text. The memory
 * and file versions share startDigest and finishDigest and differ only in feeding the bytes: one
 * update for the whole view, or one per block read.
 */
#include "platform/net/FileHash.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "platform/core/Error.hpp"

namespace platform {
namespace {

using Context = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

Context startDigest() {
  Context context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr);
  return context;
}

// Ends the context's digest, so it takes no more data afterwards. Each byte becomes two digits,
// high half first: 0xaf gives "af", and 32 bytes give 64 digits.
std::string finishDigest(const Context& context) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(context.get(), digest, &length);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 15];
  }
  return text;
}

}  // namespace

std::string sha256Of(std::string_view bytes) {
  const Context context = startDigest();
  EVP_DigestUpdate(context.get(), bytes.data(), bytes.size());
  return finishDigest(context);
}

std::string sha256OfFile(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw PosixError::fromErrno("open", file.string());
  const Context context = startDigest();
  std::vector<unsigned char> block(std::size_t{1} << 20);
  for (;;) {
    const ssize_t count = ::read(fd, block.data(), block.size());
    // A signal interrupted the read before any data came; ask again.
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      // Captured before close, which may overwrite errno.
      const PosixError error = PosixError::fromErrno("read", file.string());
      ::close(fd);
      throw error;
    }
    if (count == 0) break;
    EVP_DigestUpdate(context.get(), block.data(), static_cast<std::size_t>(count));
  }
  ::close(fd);
  return finishDigest(context);
}

// Uppercase digits are refused, so an accepted text can be compared directly with what
// finishDigest returns.
bool isSha256Digest(std::string_view text) {
  if (text.size() != 64) return false;
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace platform
