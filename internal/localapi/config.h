#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "internal/clock/clock.h"

namespace qb::localapi {

// The local API's settings, fixed by the window rather than read from the
// configuration file.
struct Config {
  bool Enabled = true;  // not consulted by the server
  int Port = 21321;
  clock::Duration ReadTimeout = std::chrono::seconds(30);
  // Each request's time limit; answers are written within 5 s more.
  clock::Duration WriteTimeout = std::chrono::seconds(60);
  // Open connections at most; beyond, the one idle the longest gives way
  // (503 when every one is being answered).
  std::size_t MaxConnections = 512;
  // Patterns of the web origins that may read answers and send writes (see
  // httpserver::OriginAllowed).
  std::vector<std::string> AllowedOrigins;
};

}  // namespace qb::localapi
