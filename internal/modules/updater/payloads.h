#pragma once

#include <cstdint>
#include <string>

// What the updater says on the event bus and what it listens to.
namespace qb::updater {

// Published. Record payloads travel as std::shared_ptr<const T>; the failure
// text as std::string; the others carry nothing.
inline constexpr const char* kTopicUpdateAvailable = "updater.update_available";    // UpdateAvailablePayload
inline constexpr const char* kTopicDownloadProgress = "updater.download_progress";  // DownloadProgressPayload
inline constexpr const char* kTopicDownloadComplete = "updater.download_complete";  // nothing
inline constexpr const char* kTopicUpdateReady = "updater.update_ready";            // UpdateReadyPayload
inline constexpr const char* kTopicDownloadFailed = "updater.download_failed";      // std::string
inline constexpr const char* kTopicInstallStarting = "updater.install_starting";    // nothing
// Consumed (and, headless with automatic installation, install_requested is
// published by the updater itself).
inline constexpr const char* kTopicUpdateRequested = "updater.update_requested";    // nothing
inline constexpr const char* kTopicInstallRequested = "updater.install_requested";  // nothing

// Installation failures, and only they, start with this; the window's banner
// tells a failed installation from a failed download by it.
inline constexpr const char* kInstallFailedPrefix = "install failed: ";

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

}  // namespace qb::updater
