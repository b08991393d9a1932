/*
 * Holds one process-wide flag, false at start, kept atomic so that threads can share it without a
 * lock.
 */
#include <atomic>

#include "internal/modules/auth/module.h"

namespace qb::auth {
namespace {
std::atomic<bool> persist_auth_disabled{false};
}  // namespace

void SetPersistAuthDisabled(bool disabled) { persist_auth_disabled.store(disabled); }
bool PersistAuthDisabled() { return persist_auth_disabled.load(); }

}  // namespace qb::auth
