// A second process for the single-instance tests: takes the lock in the given
// folder, listens for commands and prints "ready".
//   lock_holder_for_test <dir> obey     exits on "stop"
//   lock_holder_for_test <dir> linger   answers "stop" but keeps running
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "internal/platform/singleinstance/instance.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  auto acquired = qb::singleinstance::TryAcquire(argv[1], qb::logging::Discard());
  if (!acquired || !acquired->instance) return 1;
  bool obey = std::strcmp(argv[2], "obey") == 0;
  auto close = acquired->instance->ListenForCommands({{}, [obey] {
                                                        if (obey) ::_exit(0);
                                                      }});
  if (!close) return 1;
  std::printf("ready\n");
  std::fflush(stdout);
  for (;;) ::pause();
}
