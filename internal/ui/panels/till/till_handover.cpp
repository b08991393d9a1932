/*
 * Keeps staged results under one mutex until Take moves them all out and leaves the slots empty; a
 * newer registers list or outcome replaces one still waiting.
 */
#include "internal/ui/panels/till/till_handover.h"

#include <utility>

namespace qb::till_panel {

void TillHandover::StageLoad(LoadResult load) {
  std::lock_guard lock(mu_);
  // Loads may arrive out of order: with generation 5 waiting, 4 is dropped, while another 5 or a 6
  // replaces it.
  if (staged_.load && staged_.load->generation > load.generation) return;
  staged_.load = std::move(load);
}

void TillHandover::StageRegisters(RegistersResult registers) {
  std::lock_guard lock(mu_);
  staged_.registers = std::move(registers);
}

void TillHandover::StageOutcome(SubmissionOutcome outcome) {
  std::lock_guard lock(mu_);
  staged_.outcome = std::move(outcome);
}

TillHandover::Staged TillHandover::Take() {
  std::lock_guard lock(mu_);
  return std::exchange(staged_, {});
}

}  // namespace qb::till_panel
