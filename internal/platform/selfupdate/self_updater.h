#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"

// Replacing the installed program with a downloaded, verified release and
// starting it in place of the running process.
namespace qb::selfupdate {

// The key of this build's artifact in the update manifest.
#if defined(__APPLE__) && defined(__aarch64__)
inline constexpr std::string_view kPlatformKey = "macOS-arm64";
#elif defined(__APPLE__) && defined(__x86_64__)
inline constexpr std::string_view kPlatformKey = "macOS-amd64";
#elif defined(__linux__) && defined(__x86_64__)
inline constexpr std::string_view kPlatformKey = "linux-amd64";
#elif defined(__linux__) && defined(__aarch64__)
inline constexpr std::string_view kPlatformKey = "linux-arm64";
#else
#error "no update artifact is published for this platform"
#endif

// How the new program is started once installed.
struct Relaunch {
  // The arguments the running program was started with, so that the new one
  // runs the same way (headless, debug, ...).
  std::vector<std::string> args;
  // Called just before the new program starts: lets go of what it must take
  // over (the single-instance lock, the activation socket). May be empty.
  std::function<void()> before;
  // Called when the new program could not be started, after `before`: this
  // program runs on, so it takes back what `before` let go of. May be empty.
  std::function<void()> after_failure;
};

class SelfUpdater {
 public:
  virtual ~SelfUpdater() = default;
  // Installs the artifact, starts the new program and ends this process with
  // status 0 at once, without stopping anything. Returns only when the
  // installation failed; the installed program is then the previous one.
  [[nodiscard]] virtual Status Apply(const std::string& artifact, const Relaunch& relaunch) = 0;
};

// The form for this operating system: a disk image on macOS, a .tar.gz of the
// program's folder elsewhere.
std::shared_ptr<SelfUpdater> NewSelfUpdater();

}  // namespace qb::selfupdate
