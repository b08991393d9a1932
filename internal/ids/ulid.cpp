#include "internal/ids/ulid.h"

#include <openssl/rand.h>

#include <stdexcept>

namespace qb::ids {
namespace {

constexpr char kCrockford[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

void RandomBytes(std::uint8_t* out, int size) {
  // Without a working random source no ID is safe to hand out.
  if (RAND_bytes(out, size) != 1) throw std::runtime_error("ulid: random source failed");
}

}  // namespace

std::string UlidGenerator::Next(std::chrono::system_clock::time_point now) {
  auto millis = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count());
  std::array<std::uint8_t, 16> bytes{};
  {
    std::lock_guard lock(mu_);
    if (millis <= last_millis_) {
      millis = last_millis_;  // a clock step back keeps the order too
      int i = static_cast<int>(entropy_.size()) - 1;
      while (i >= 0 && ++entropy_[static_cast<std::size_t>(i)] == 0) --i;
      if (i < 0) {  // entropy overflowed: move on to the next millisecond
        ++millis;
        RandomBytes(entropy_.data(), static_cast<int>(entropy_.size()));
      }
    } else {
      RandomBytes(entropy_.data(), static_cast<int>(entropy_.size()));
    }
    last_millis_ = millis;
    for (int i = 0; i < 6; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(millis >> (40 - 8 * i));
    std::copy(entropy_.begin(), entropy_.end(), bytes.begin() + 6);
  }
  // 128 bits as 26 groups of 5 bits, the first group holding the top 3 bits.
  std::string text(26, '0');
  unsigned __int128 value = 0;
  for (std::uint8_t b : bytes) value = (value << 8) | b;
  for (int i = 25; i >= 0; --i) {
    text[static_cast<std::size_t>(i)] = kCrockford[static_cast<unsigned>(value & 31)];
    value >>= 5;
  }
  return text;
}

std::string NewULID() {
  static UlidGenerator generator;
  return generator.Next();
}

}  // namespace qb::ids
