/*
 * Fills a key of fixed length from the system's random source; where that source reports an error,
 * the caller gets the error and no partial key.
 */
#include "internal/platform/random_key.h"

#include <cerrno>
#include <cstdlib>
#include <system_error>

#if defined(__APPLE__)
#include <stdlib.h>
#else
#include <sys/random.h>
#endif

#include "internal/platform/key_store.h"

namespace qb::platform {

Result<std::string> NewRandomKey() {
  std::string key(kSecretKeyBytes, '\0');
#if defined(__APPLE__)
  arc4random_buf(key.data(), key.size());
#else
  std::size_t filled = 0;
  // getrandom may give fewer bytes than asked for, so the next pass continues after those already
  // written; an interrupted call is simply repeated.
  while (filled < key.size()) {
    ssize_t n = getrandom(key.data() + filled, key.size() - filled, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail("make key: " + std::generic_category().message(errno));
    filled += static_cast<std::size_t>(n);
  }
#endif
  return key;
}

}  // namespace qb::platform
