#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

namespace qb::ids {

// Generates ULIDs: 26 characters of Crockford base 32 holding the time in
// milliseconds and 80 bits of cryptographic randomness. Within one
// millisecond the randomness is incremented, so IDs made by one generator
// sort in the order they were made.
class UlidGenerator {
 public:
  std::string Next(std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

 private:
  std::mutex mu_;
  std::uint64_t last_millis_ = 0;
  std::array<std::uint8_t, 10> entropy_{};
};

// A ULID from the process's one monotonic generator.
std::string NewULID();

}  // namespace qb::ids
