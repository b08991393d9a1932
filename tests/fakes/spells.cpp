/*
 * Tells from the elapsed time whether a spell is on, and wraps a route to answer accordingly.
 */
#include "tests/fakes/spells.h"

#include <utility>

namespace qb::fakes {

bool InSpell(const Spells& spells, std::chrono::milliseconds elapsed) {
  if (elapsed < spells.first) return false;
  std::chrono::milliseconds into = elapsed - spells.first;
  // With first 100, every 1000 and length 200, an elapsed 2150 becomes 2050, then 50: down. At
  // 2300 it is 200: up.
  if (spells.every.count() > 0) into %= spells.every;
  return into < spells.length;
}

Responder DownInSpells(Responder route, Spells spells, std::chrono::steady_clock::time_point start, SteadyNow now) {
  return [route = std::move(route), spells = std::move(spells), start, now = std::move(now)](
             const RecordedRequest& request) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now() - start);
    return InSpell(spells, elapsed) ? spells.reply : route(request);
  };
}

}  // namespace qb::fakes
