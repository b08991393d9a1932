/*
 * Starts programs with posix_spawn and, for the collecting calls, gathers their output through a
 * pipe until it closes. One poll loop watches that pipe and a wake pipe that the context's end
 * writes to, while a separate thread feeds standard input. The child leads its own process group,
 * so ending it also ends the children it left in that group. Each started child is waited for,
 * either at the end of the collecting call or on a detached thread.
 */
#include "internal/process/runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace qb::process {
namespace {

std::string ErrnoText(int error) { return std::strerror(error); }

// The environment of the child: ours with the extra entries added or replaced.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  // Names are compared up to the first "=", so an added LC_ALL=C drops an inherited LC_ALL=en_US
  // but leaves LC_ALLOW alone.
  auto name_of = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string current(*entry);
    bool replaced = false;
    for (const auto& added : extra) replaced = replaced || name_of(added) == name_of(current);
    if (!replaced) env.push_back(std::move(current));
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// The pointers lead into the given strings, which must stay alive and unchanged until the spawn
// call returns. The closing null is how exec finds the end of the list.
std::vector<char*> CStrings(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (auto& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// An end set to -1 is closed or was never opened, so closing twice does nothing and the destructor
// closes just what is left. Open overwrites both ends and expects a pipe that is not open yet.
struct Pipe {
  int read = -1;
  int write = -1;
  ~Pipe() { Close(); }
  void CloseRead() {
    if (read >= 0) ::close(read);
    read = -1;
  }
  void CloseWrite() {
    if (write >= 0) ::close(write);
    write = -1;
  }
  void Close() {
    CloseRead();
    CloseWrite();
  }
  Status Open() {
    int fds[2];
    // Close-on-exec keeps these descriptors out of other programs started meanwhile, where a stray
    // write end would hold back the end of file. The copies made by dup2 in the child do not carry
    // the flag.
    if (::pipe2(fds, O_CLOEXEC) != 0) return Fail("pipe: " + ErrnoText(errno));
    read = fds[0];
    write = fds[1];
    return Ok();
  }
};

struct Spawned {
  pid_t pid;
};

// Starts the child in its own process group. Output goes to `output_fd`
// (standard error too when `merge_stderr`), or to /dev/null when it is -1.
[[nodiscard]] Result<Spawned> Spawn(const Command& command, int output_fd, bool merge_stderr, int stdin_fd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdin_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, stdin_fd, STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  if (output_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, output_fd, STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  // Without merging, standard error is discarded; it does not reach our own standard error.
  if (output_fd >= 0 && merge_stderr) {
    posix_spawn_file_actions_adddup2(&actions, output_fd, STDERR_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Group 0 means a new group whose number is the child's pid, which is what lets RunCollecting
  // kill the whole group by the negated pid. The mask and the ignored signals would otherwise be
  // inherited through exec, and the child might not react to SIGTERM or SIGPIPE.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&attr, 0);
  sigset_t empty_mask, default_signals;
  sigemptyset(&empty_mask);
  posix_spawnattr_setsigmask(&attr, &empty_mask);
  sigemptyset(&default_signals);
  sigaddset(&default_signals, SIGPIPE);
  sigaddset(&default_signals, SIGINT);
  sigaddset(&default_signals, SIGTERM);
  posix_spawnattr_setsigdefault(&attr, &default_signals);

  std::vector<std::string> argv_strings{command.program};
  argv_strings.insert(argv_strings.end(), command.args.begin(), command.args.end());
  std::vector<std::string> env_strings = ChildEnvironment(command.extra_env);
  auto argv = CStrings(argv_strings);
  auto envp = CStrings(env_strings);

  pid_t pid = 0;
  // posix_spawnp returns the error number itself, so the message is made from rc and not from
  // errno.
  int rc = posix_spawnp(&pid, command.program.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return Fail("exec " + command.program + ": " + ErrnoText(rc));
  return Spawned{pid};
}

// Splits the wait status: "exit 3" gives exit_code 3 and signal 0, while a death by SIGKILL gives
// -1 and 9.
Output Collected(int status, std::string combined) {
  Output output;
  output.combined = std::move(combined);
  if (WIFEXITED(status)) {
    output.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    output.exit_code = -1;
    output.signal = WTERMSIG(status);
  }
  return output;
}

[[nodiscard]] Result<Output> RunCollecting(const Context& ctx, const Command& command, bool merge_stderr) {
  // A context that has already ended starts no program at all.
  if (auto status = ctx.Check(); !status) return FailWrap(status.error(), command.program);
  Pipe output, input, wake;
  if (auto s = output.Open(); !s) return Fail(s.error());
  if (auto s = wake.Open(); !s) return Fail(s.error());
  // Without data the read end stays -1, which makes Spawn use /dev/null. Data that is present but
  // empty still gets a pipe, closed at once.
  if (command.stdin_data) {
    if (auto s = input.Open(); !s) return Fail(s.error());
  }
  auto spawned = Spawn(command, output.write, merge_stderr, input.read);
  if (!spawned) return Fail(spawned.error());
  // Our copy of the write end must go, or the read below would never see the end of the output.
  // Closing our read end of the input lets the feeder's write fail once the child's side is gone.
  output.CloseWrite();
  input.CloseRead();
  pid_t pid = spawned->pid;

  // A context that ends wakes the poll loop through the wake pipe.
  int wake_fd = wake.write;
  auto registration = ctx.OnDone([wake_fd] {
    char byte = 1;
    [[maybe_unused]] auto n = ::write(wake_fd, &byte, 1);
  });

  std::jthread feeder;
  if (command.stdin_data) {
    // Fed from its own thread because the child may fill the output pipe before it has read all
    // its input; writing here first could leave both sides waiting for each other.
    feeder = std::jthread([&input, &command] {
      const std::string& data = *command.stdin_data;
      std::size_t written = 0;
      while (written < data.size()) {
        ssize_t n = ::write(input.write, data.data() + written, data.size() - written);
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
      }
      // Closing is what tells the child that its input is complete.
      input.CloseWrite();
    });
  }

  std::string combined;
  bool killed = false;
  char buffer[4096];
  for (;;) {
    pollfd fds[2] = {{output.read, POLLIN, 0}, {wake.read, POLLIN, 0}};
    // The wake byte is never read, so after the kill that pipe is left out; it would stay ready
    // and turn the loop into a busy one.
    int ready = ::poll(fds, killed ? 1 : 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (!killed && fds[1].revents != 0) {
      ::kill(-pid, SIGKILL);
      killed = true;
    }
    // Any event counts, not just POLLIN: a hang-up without data must also reach the read, which
    // then returns 0 and ends the loop.
    if (fds[0].revents != 0) {
      ssize_t n = ::read(output.read, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      combined.append(buffer, static_cast<std::size_t>(n));
    }
  }
  if (feeder.joinable()) feeder.join();
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // The callback writes to the wake pipe's descriptor, so it is dropped before that pipe closes.
  registration.Reset();
  // Only a kill made by the loop turns the run into an error. If the context ends after the output
  // has closed, the collected result still stands.
  if (killed) {
    if (auto err = ctx.Err()) return FailWrap(*err, command.program);
  }
  return Collected(status, std::move(combined));
}

}  // namespace

[[nodiscard]] Result<Output> Run(const Context& ctx, const Command& command) { return RunCollecting(ctx, command, true); }

[[nodiscard]] Result<Output> RunStdout(const Context& ctx, const Command& command) {
  return RunCollecting(ctx, command, false);
}

[[nodiscard]] Status Start(const Command& command) {
  auto spawned = Spawn(command, -1, false, -1);
  if (!spawned) return Fail(spawned.error());
  pid_t pid = spawned->pid;
  // No one waits for this child, so the thread takes its exit status; otherwise it would remain a
  // zombie as long as we run.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return Ok();
}

}  // namespace qb::process
