#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/clock/clock.h"
#include "internal/httpx/client.h"
#include "internal/modules/updater/progress_writer.h"

namespace qb::updater {

// No artifact is larger than this; a bigger one is refused before it fills
// the disk.
inline constexpr std::int64_t kMaxArtifactBytes = std::int64_t{1} << 30;

// Downloads the artifact at `url` to `destination` and returns that path.
// The bytes go to "<destination>.partial" first and are moved into place only
// when their SHA-256 equals `sha256`; on any failure no partial file is left.
// A file already at `destination` with that digest is kept without a
// request. `progress` may be empty.
[[nodiscard]] Result<std::string> DownloadArtifactTo(const Context& ctx, httpx::Client& client, clock::Clock& clock,
                                       std::string_view url, std::string_view sha256,
                                       const std::string& destination, const ProgressFunc& progress);

// One GET of `url` into `partial`, checked against `sha256`. The caller
// removes the partial file when this fails.
[[nodiscard]] Status downloadTo(const Context& ctx, httpx::Client& client, clock::Clock& clock, std::string_view url,
                  const std::string& partial, std::string_view sha256, const ProgressFunc& progress);

// The mode of the folders made for downloads.
inline constexpr mode_t kUpdatesDirMode = 0755;

}  // namespace qb::updater
