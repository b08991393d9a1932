// A timed tool rather than a benchmark: the program's fresh headless start
// (a new home, so a new database that every migration is applied to) until it
// logs that all modules started, beside `-version` in the same run, which
// pays the process's start and exit alone. Runs alternate so that a change of
// the machine's load touches both alike; prints each one's median and the
// ratio of the medians. The start opens the local API's fixed port: run it in
// a network namespace of its own (`unshare -n`).
//   start_time [--runs N] [PROGRAM]
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kStarted = R"("msg":"all modules started")";
constexpr auto kGiveUp = std::chrono::seconds(60);

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "start_time: %s\n", what.c_str());
  std::exit(1);
}

// The environment of the runs: `home` as HOME, store time in UTC, and no
// profile or configuration file named from outside.
std::vector<std::string> Environment(const fs::path& home) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (text.starts_with("HOME=") || text.starts_with("TZ=") || text.starts_with("QUARN_BRENK_PROFILE=") ||
        text.starts_with("QUARN_BRENK_CONFIG_FILE=")) {
      continue;
    }
    env.emplace_back(text);
  }
  env.push_back("HOME=" + home.string());
  env.push_back("TZ=UTC");
  return env;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Starts `program` with `args`, its standard output to /dev/null and its
// standard error to `err_fd` (or /dev/null when it is -1).
pid_t Spawn(const std::string& program, std::vector<std::string> args, std::vector<std::string> env, int err_fd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (err_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, err_fd, STDERR_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  args.insert(args.begin(), program);
  std::vector<char*> argv = Pointers(args);
  std::vector<char*> envp = Pointers(env);
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) Die("spawn " + program + ": " + std::strerror(failed));
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) Die("waitpid: " + std::string(std::strerror(errno)));
  return status;
}

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double VersionRun(const std::string& program, const fs::path& home) {
  const auto start = Clock::now();
  const int status = Wait(Spawn(program, {"-version"}, Environment(home), -1));
  const auto end = Clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Die("-version failed");
  return Milliseconds(end - start);
}

// A new home whose configuration sends the updater to a loopback address
// that refuses at once, as the end-to-end tests do.
fs::path NewHome(const fs::path& base, int run) {
  const fs::path home = base / ("run-" + std::to_string(run));
  const fs::path data = home / "Library/Application Support/QuarnBrenk";
  fs::create_directories(data);
  std::ofstream(data / "quarn-brenk.toml") << "[app]\ndevice_id = \"\"\n\n[updater]\nmanifest_url = "
                                              "\"https://127.0.0.1:9/latest.json\"\n";
  return home;
}

double HeadlessRun(const std::string& program, const fs::path& home) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) Die("pipe: " + std::string(std::strerror(errno)));
  const auto start = Clock::now();
  const pid_t pid = Spawn(program, {"-headless"}, Environment(home), pipe_fds[1]);
  ::close(pipe_fds[1]);
  std::string seen;
  char buffer[4096];
  Clock::duration took{};
  bool started = false;
  while (!started) {
    const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (n <= 0) Die("the headless run ended before it started; its log:\n" + seen);
    seen.append(buffer, static_cast<std::size_t>(n));
    started = seen.find(kStarted) != std::string::npos;
    took = Clock::now() - start;
    if (!started && took > kGiveUp) {
      ::kill(pid, SIGKILL);
      Die("the headless run did not start in time; its log:\n" + seen);
    }
  }
  ::kill(pid, SIGTERM);
  while (::read(pipe_fds[0], buffer, sizeof buffer) > 0) {
  }
  ::close(pipe_fds[0]);
  Wait(pid);
  return Milliseconds(took);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string line;
  std::getline(in, line);
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 15;
  std::string program = QB_PROGRAM;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else {
      program = arg;
    }
  }
  char pattern[] = "/tmp/qb-start-time-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) Die("mkdtemp: " + std::string(std::strerror(errno)));
  const fs::path base = pattern;
  std::printf("load before: %s\n", LoadAverage().c_str());
  std::vector<double> version, headless;
  // One start of each first, unmeasured, so that both find the program's
  // pages in the cache.
  for (int run = -1; run < runs; ++run) {
    const fs::path home = NewHome(base, run + 1);
    const double v = VersionRun(program, home);
    const double h = HeadlessRun(program, home);
    fs::remove_all(home);
    if (run < 0) continue;
    version.push_back(v);
    headless.push_back(h);
  }
  fs::remove_all(base);
  const double v = Median(version), h = Median(headless);
  std::printf("-version: median %.1f ms over %d runs\n", v, runs);
  std::printf("fresh headless start: median %.1f ms over %d runs\n", h, runs);
  std::printf("fresh headless start / -version: %.2f\n", h / v);
  std::printf("load after: %s\n", LoadAverage().c_str());
  return 0;
}
