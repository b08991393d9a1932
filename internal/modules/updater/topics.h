#pragma once

// What the updater says on the event bus and what it listens to, with the
// payloads. A light header, for the window and whoever else subscribes.

#include <cstdint>
#include <memory>
#include <string>

#include "internal/events/topic.h"

namespace qb::updater {

struct UpdateAvailablePayload {
  std::string Version;
  std::string ReleaseDate;
  std::string ReleaseNotes;
  std::string DownloadURL;
  std::string FileName;
  std::string FileSizeHuman;
  std::string SHA256;
};

struct DownloadProgressPayload {
  std::int64_t BytesDownloaded = 0;
  std::int64_t BytesTotal = -1;  // -1 when the server gave no length
  double Percent = 0;            // fraction done, 0 to 1; 0 without a total
};

struct UpdateReadyPayload {
  std::string Version;
  std::string ReleaseNotes;
  std::string FileName;
  std::string FileSizeHuman;
  std::string ArtifactPath;
  std::string SHA256;
};

// Published. Records are shared, read-only, by every subscriber.
inline constexpr events::Topic<std::shared_ptr<const UpdateAvailablePayload>> kUpdateAvailable{
    "updater.update_available"};
inline constexpr events::Topic<std::shared_ptr<const DownloadProgressPayload>> kDownloadProgress{
    "updater.download_progress"};
inline constexpr events::Topic<events::NoPayload> kDownloadComplete{"updater.download_complete"};
inline constexpr events::Topic<std::shared_ptr<const UpdateReadyPayload>> kUpdateReady{"updater.update_ready"};
// The failure's text; a failed installation's starts with kInstallFailedPrefix.
inline constexpr events::Topic<std::string> kDownloadFailed{"updater.download_failed"};
inline constexpr events::Topic<events::NoPayload> kInstallStarting{"updater.install_starting"};

// Consumed (and, headless with automatic installation, install_requested is
// published by the updater itself).
inline constexpr events::Topic<events::NoPayload> kUpdateRequested{"updater.update_requested"};
inline constexpr events::Topic<events::NoPayload> kInstallRequested{"updater.install_requested"};

// Installation failures, and only they, start with this; the window's banner
// tells a failed installation from a failed download by it.
inline constexpr const char* kInstallFailedPrefix = "install failed: ";

}  // namespace qb::updater
