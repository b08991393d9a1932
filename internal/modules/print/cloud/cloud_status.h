#pragma once

#include <string>
#include <string_view>

// The backend's vocabulary for how a print job on this till ended.
namespace qb::print {

inline constexpr std::string_view kCloudPrinted = "printed";
inline constexpr std::string_view kCloudFailed = "failed";
inline constexpr std::string_view kCloudRetrying = "retrying";
inline constexpr std::string_view kCloudCancelled = "cancelled";

// Maps a local job state (ledger or receipt job, any letter case) to the
// status reported to the backend; empty while the job is still on its way.
// A job the operating system accepted counts as printed; an unconfirmed one
// as failed.
std::string CloudStatusForState(std::string_view state);

}  // namespace qb::print
