#pragma once

#include <any>
#include <string>

namespace qb::events {

// A notification under a dotted topic ("print.job.printed"). The publisher of
// a topic fixes the payload's type: a record by value, a shared pointer to
// one, a string, raw bytes, or nothing.
struct Event {
  std::string Type;
  std::any Payload;

  // The payload as a T, or nullptr when it is empty or holds another type.
  template <typename T>
  const T* As() const {
    return std::any_cast<T>(&Payload);
  }
};

}  // namespace qb::events
