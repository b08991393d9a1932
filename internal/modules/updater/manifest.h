#pragma once

#include <map>
#include <string>
#include <string_view>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/httpx/client.h"

namespace qb::updater {

// Where one platform's artifact lies and how it is stored and checked.
struct PlatformEntry {
  std::string URL;
  std::string FileName;
  std::string FileSizeHuman;  // for display only
  std::string SHA256;
};

// The update manifest: the newest version and its artifact per platform key.
struct Manifest {
  std::string Version;
  std::string ReleaseDate;   // for display only
  std::string ReleaseNotes;  // for display only
  std::map<std::string, PlatformEntry> Platforms;

  // Every entry, not only this platform's, must satisfy the URL, digest and
  // file-name rules; the first failure is returned.
  [[nodiscard]] Status Validate() const;
};

// Exactly 64 lower-case hexadecimal characters.
[[nodiscard]] Status validateSHA256(std::string_view digest);
// A plain file name: no separator, no "..", no leading dot.
[[nodiscard]] Status validateArtifactFileName(std::string_view name);
// Whether `path` lies strictly inside `folder`, both cleaned lexically.
bool isWithinDir(std::string_view folder, std::string_view path);

// The first JSON value of `body` as a manifest; members not named are
// ignored, missing ones read as empty. Not validated.
[[nodiscard]] Result<Manifest> DecodeManifest(std::string_view body);

// Fetches the manifest at `url` with `client` (the update client, which keeps
// redirects to the URL rule), identifying as "QuarnBrenk/<own_version>", and
// validates it.
[[nodiscard]] Result<Manifest> FetchManifest(const Context& ctx, httpx::Client& client, std::string_view url,
                               std::string_view own_version);

}  // namespace qb::updater
