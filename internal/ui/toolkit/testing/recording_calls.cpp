/*
 * Logs each platform action with its calling thread under one mutex, so a test can read the log
 * while other threads add to it; Flags only answers from the set state and leaves no entry.
 */
#include "internal/ui/toolkit/testing/recording_calls.h"

namespace qb::toolkit::testing {

void RecordingCalls::SetFlags(WindowFlags flags) {
  std::lock_guard lock(mu_);
  flags_ = flags;
}

void RecordingCalls::RefuseFlash(std::string message) {
  std::lock_guard lock(mu_);
  flashRefusal_ = std::move(message);
}

std::vector<RecordingCalls::Call> RecordingCalls::Calls() const {
  std::lock_guard lock(mu_);
  return calls_;
}

std::vector<std::string> RecordingCalls::Names() const {
  std::vector<std::string> names;
  // Walks a copy taken under the lock, so later calls don't disturb the loop.
  for (const Call& call : Calls()) names.push_back(call.name);
  return names;
}

WindowFlags RecordingCalls::Flags() {
  std::lock_guard lock(mu_);
  return flags_;
}

void RecordingCalls::Restore() { Add("Restore"); }

Status RecordingCalls::LeaveFullScreen() {
  Add("LeaveFullScreen");
  return Ok();
}

void RecordingCalls::Show() { Add("Show"); }
void RecordingCalls::Raise() { Add("Raise"); }

Status RecordingCalls::Flash() {
  // Recorded before the refusal is checked, so a refused flash is listed too. Add locks mu_
  // itself, and the mutex is not recursive, so the lock here must come after it.
  Add("Flash");
  std::lock_guard lock(mu_);
  if (!flashRefusal_.empty()) return Fail(flashRefusal_);
  return Ok();
}

void RecordingCalls::Add(const char* name) {
  std::lock_guard lock(mu_);
  calls_.push_back({name, std::this_thread::get_id()});
}

}  // namespace qb::toolkit::testing
