#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/store/database.h"

// The support archive of this till, written on request from the settings
// screen. Nothing is sent anywhere; the caller shows or opens the file.
namespace qb::diagnostics {

// Writes "quarn-brenk-diag-<YYYYMMDD-HHMMSS>.zip" (local time of `now`) into
// the folder TMPDIR names, /tmp when it is unset or empty, and returns its
// path. The entries, in order: config.toml (the file at `config_path` with
// secrets redacted; left out when unreadable), system-info.txt and, only with
// a database, db-integrity.txt, printers.txt and recent-jobs.txt.
//
// The archive is created new with mode 0600 and never through an existing
// file or symbolic link: when the name is taken, the next free "-2", "-3", ...
// name is used. Only failures of the archive file are errors ("create zip:",
// "close zip writer:", "close zip file:" and the cause); the entries degrade
// to messages instead. A partly written file is left in place.
[[nodiscard]] Result<std::string> ExportDiagnostics(const Context& ctx, const std::string& config_path, store::Database* db,
                                      std::string_view version, std::chrono::system_clock::time_point start_time,
                                      std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace qb::diagnostics
