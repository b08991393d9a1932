/*
 * Computes SHA-256 digests with OpenSSL, either from pieces of bytes as they arrive or from a
 * whole file. hashFile feeds a Sha256 one buffer at a time, so memory use does not grow with the
 * file.
 */
#include "internal/modules/updater/digest.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qb::updater {

// Owns the OpenSSL context, which keeps OpenSSL's types out of the header.
struct Sha256::State {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  ~State() { EVP_MD_CTX_free(ctx); }
};

Sha256::Sha256() : state_(std::make_unique<State>()) { EVP_DigestInit_ex(state_->ctx, EVP_sha256(), nullptr); }

// Defined here because the unique_ptr needs the complete State to delete it.
Sha256::~Sha256() = default;

void Sha256::Update(std::string_view bytes) { EVP_DigestUpdate(state_->ctx, bytes.data(), bytes.size()); }

std::string Sha256::HexDigest() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(state_->ctx, digest, &length);
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) hex += fmt::format("{:02x}", digest[i]);
  return hex;
}

[[nodiscard]] Result<std::string> hashFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(fmt::format("open {}: {}", path, std::strerror(errno)));
  Sha256 hasher;
  char buffer[64 * 1024];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved before close(), which may overwrite errno.
      int error = errno;
      ::close(fd);
      return Fail(fmt::format("read {}: {}", path, std::strerror(error)));
    }
    if (n == 0) break;
    hasher.Update(std::string_view(buffer, static_cast<std::size_t>(n)));
  }
  ::close(fd);
  return hasher.HexDigest();
}

}  // namespace qb::updater
