#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "internal/modules/till/shift_records.h"

// What the till screen's background tasks hand to its frame: one slot per
// kind of result, filled by any thread and emptied by the frame.
namespace qb::till_panel {

// A load: the open shift (none also when the lookup failed) and the shift
// list (none when listing failed), stamped with the load's generation.
struct LoadResult {
  std::uint64_t generation = 0;
  std::optional<till::CashShift> open{};
  std::optional<std::vector<till::CashShift>> shifts{};
};

// A register fetch: the list, or the message to show.
using RegistersResult = std::variant<std::vector<till::CashRegister>, std::string>;

enum class Submission : std::uint8_t { kOpen, kClose, kSafeDrop };

// A submission's end: the error text, or success with the shift that
// opening returned (none for the others).
struct SubmissionOutcome {
  Submission action{};
  std::optional<std::string> error{};
  std::optional<till::CashShift> opened{};
};

class TillHandover {
 public:
  // A load of an older generation than the one waiting is dropped here: the
  // frame would drop it anyway.
  void StageLoad(LoadResult load);
  // Each replaces a result of its kind not yet taken.
  void StageRegisters(RegistersResult registers);
  void StageOutcome(SubmissionOutcome outcome);

  struct Staged {
    std::optional<LoadResult> load;
    std::optional<RegistersResult> registers;
    std::optional<SubmissionOutcome> outcome;
  };
  // Empties the slots.
  Staged Take();

 private:
  std::mutex mu_;
  Staged staged_;  // guarded by mu_
};

}  // namespace qb::till_panel
