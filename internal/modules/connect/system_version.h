#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The operating system's name and version for the heartbeat, read once per
// process.
namespace qb::connect {

// "<name> <version> (build <build>)" from a macOS SystemVersion.plist:
// ProductName ("macOS" when absent), ProductUserVisibleVersion or else
// ProductVersion, ProductBuildVersion; each part left out when empty, and
// nothing at all without a name and a version, or when the file cannot be
// read.
std::string ReadPlistSystemVersion(const std::string& path);

// PRETTY_NAME of an os-release file, unquoted; empty without one or when the
// file cannot be read.
std::string ReadOSReleaseSystemVersion(const std::string& path);

// The most bytes of a system version the heartbeat reports.
inline constexpr std::size_t kMaxVersionBytes = 120;

// This machine's version, read from its system files on first use and then
// kept for the life of the process; empty when they cannot be read. Trimmed
// and at most kMaxVersionBytes.
std::string SystemVersion();

// The version when SystemVersion has already read it, else empty. Never
// waits for a read in progress.
std::string SystemVersionIfRead();

}  // namespace qb::connect
