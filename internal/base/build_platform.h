#pragma once

#include <string_view>

// The platform the program was built for, in the short names that crash
// reports, diagnostics and the backend use ("darwin"/"arm64" on a Mac).
namespace qb {

#if defined(__APPLE__)
inline constexpr std::string_view kBuildOS = "darwin";
#elif defined(__linux__)
inline constexpr std::string_view kBuildOS = "linux";
#else
inline constexpr std::string_view kBuildOS = "unknown";
#endif

#if defined(__x86_64__)
inline constexpr std::string_view kBuildArch = "amd64";
#elif defined(__aarch64__)
inline constexpr std::string_view kBuildArch = "arm64";
#elif defined(__i386__)
inline constexpr std::string_view kBuildArch = "386";
#elif defined(__arm__)
inline constexpr std::string_view kBuildArch = "arm";
#else
inline constexpr std::string_view kBuildArch = "unknown";
#endif

}  // namespace qb
