#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qb::store {

// What staff are told, in the window and in the local API's health, while
// the database is damaged.
inline constexpr std::string_view kDamagedNotice =
    "The till's database is damaged: export the offline orders and call support";

// Damage found in the database file.
struct Damage {
  std::string Finding;   // what showed it: quick_check's findings or SQLite's error
  std::string KeptCopy;  // the file as it was found, kept beside it; "" when it could not be kept
};

// What is known of damage to the database. Damage once found stays found for
// the run; the copy kept of the file reports it again at the next start.
// Any thread; held by a shared_ptr.
class DamageReport : public std::enable_shared_from_this<DamageReport> {
 public:
  std::optional<Damage> Found() const;

  // Calls `listener` once damage is found, on the thread that found it, or
  // at once on this thread when it was found already. The function handed
  // back removes it, waiting for a call that runs meanwhile; a listener must
  // not remove itself.
  std::function<void()> OnFound(std::function<void(const Damage&)> listener) const;

  // Records the first damage found; later findings change nothing (false).
  bool Record(Damage damage);

 private:
  struct Listener {
    std::uint64_t id;
    std::function<void(const Damage&)> call;
  };

  void Remove(std::uint64_t id) const;

  // Listening changes nothing of what was found, so it is open to readers.
  mutable std::mutex calling_;  // held while listeners run; taken before mu_
  mutable std::mutex mu_;       // guards the rest
  std::optional<Damage> found_;
  mutable std::vector<Listener> listeners_;
  mutable std::uint64_t next_id_ = 0;
};

}  // namespace qb::store
