#pragma once

#include <chrono>
#include <functional>

#include "tests/fakes/http_fake.h"

// A backend that goes down in spells, as one behind a gateway that answers
// 503 while the service restarts: from `first` after the start, for
// `length` out of every `every`, each request gets `reply` and never reaches
// the route (an idempotent route keeps no key from it).
namespace qb::fakes {

struct Spells {
  std::chrono::milliseconds first{0};
  std::chrono::milliseconds every{0};  // 0: one spell only
  std::chrono::milliseconds length{0};
  Reply reply{.status = 503};
};

// Whether `elapsed` since the start falls within a spell.
bool InSpell(const Spells& spells, std::chrono::milliseconds elapsed);

using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;

// `route` behind the spells, counted from `start` on `now`.
Responder DownInSpells(Responder route, Spells spells, std::chrono::steady_clock::time_point start,
                       SteadyNow now = std::chrono::steady_clock::now);

}  // namespace qb::fakes
