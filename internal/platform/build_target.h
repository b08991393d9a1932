#pragma once

#include <string_view>

// The operating system and processor the program was built for, in the
// short names every report of this program uses (diagnostics, crash reports).
namespace qb::platform {

#if defined(__APPLE__)
inline constexpr std::string_view kOSName = "darwin";
#elif defined(__linux__)
inline constexpr std::string_view kOSName = "linux";
#else
inline constexpr std::string_view kOSName = "unknown";
#endif

#if defined(__x86_64__)
inline constexpr std::string_view kArchName = "amd64";
#elif defined(__aarch64__)
inline constexpr std::string_view kArchName = "arm64";
#elif defined(__i386__)
inline constexpr std::string_view kArchName = "386";
#elif defined(__arm__)
inline constexpr std::string_view kArchName = "arm";
#else
inline constexpr std::string_view kArchName = "unknown";
#endif

}  // namespace qb::platform
