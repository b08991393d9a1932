/*
 * Makes UUIDs as text with Boost and checks the form of a given text character by character,
 * without building a UUID from it.
 */
#include "internal/ids/uuid.h"

#include <cctype>

#include <boost/uuid/name_generator_sha1.hpp>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

namespace qb::ids {

std::string NewUUIDv4() {
  // One generator per thread, so concurrent callers share no state and need no lock.
  thread_local boost::uuids::random_generator generator;
  return boost::uuids::to_string(generator());
}

std::string UUIDv5URL(std::string_view name) {
  boost::uuids::name_generator_sha1 generator(boost::uuids::ns::url());
  return boost::uuids::to_string(generator(name.data(), name.size()));
}

// The version and variant digits are not looked at, so any hexadecimal digit passes there.
bool IsUUID(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Groups of 8, 4, 4 and 4 digits put the hyphens at 8, 8+1+4=13, 18 and 23.
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!std::isxdigit(static_cast<unsigned char>(c))) {
      return false;
    }
  }
  return true;
}

}  // namespace qb::ids
