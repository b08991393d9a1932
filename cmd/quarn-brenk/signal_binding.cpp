/*
 * Turns SIGINT and SIGTERM into a context cancel by way of a pipe. The handler only writes a byte,
 * because very little may be called inside a signal handler; a watcher thread polls the pipe and
 * calls cancel as ordinary code. A second pipe tells that thread to end. Release puts the default
 * signal actions back, stops the thread and cancels the context.
 */
#include "cmd/quarn-brenk/signal_binding.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <thread>

namespace qb::cli {
namespace {

// Written by the signal handler, read by the watcher thread.
int signal_pipe_write = -1;

void OnSignal(int) {
  // write can change errno, and the handler may have interrupted code that is about to read it.
  int saved = errno;
  char byte = 1;
  [[maybe_unused]] auto n = ::write(signal_pipe_write, &byte, 1);
  errno = saved;
}

}  // namespace

class SignalBinding::Watcher {
 public:
  explicit Watcher(CancelFunc cancel) {
    ::pipe2(signal_pipe_, O_CLOEXEC | O_NONBLOCK);
    ::pipe2(stop_pipe_, O_CLOEXEC);
    // Set before the handlers are installed, so that a signal arriving at once already has its
    // pipe.
    signal_pipe_write = signal_pipe_[1];
    struct sigaction action{};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    thread_ = std::jthread([this, cancel = std::move(cancel)] {
      pollfd fds[2] = {{signal_pipe_[0], POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
      for (;;) {
        if (::poll(fds, 2, -1) < 0) {
          // poll is not resumed by SA_RESTART, so a signal delivered to this thread ends it with
          // EINTR, and the loop simply polls again.
          if (errno == EINTR) continue;
          return;
        }
        // Tested first, so a stop wins when both pipes are ready.
        if (fds[1].revents != 0) return;
        char buffer[16];
        // Empties the pipe, or poll would report it again at once. The loop ends because the pipe
        // is non-blocking and read fails when nothing is left.
        while (::read(signal_pipe_[0], buffer, sizeof buffer) > 0) {
        }
        cancel();  // the first signal ends the context; later ones change nothing
      }
    });
  }

  void Stop() {
    // Release and the destructor both come here; the second call finds the work done.
    std::call_once(stopped_, [this] {
      struct sigaction action{};
      action.sa_handler = SIG_DFL;
      sigemptyset(&action.sa_mask);
      ::sigaction(SIGINT, &action, nullptr);
      ::sigaction(SIGTERM, &action, nullptr);
      char byte = 1;
      [[maybe_unused]] auto n = ::write(stop_pipe_[1], &byte, 1);
      // Cancelling runs on the watcher thread and may lead back here, and a thread cannot join
      // itself.
      if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
    });
  }

  ~Watcher() {
    Stop();
    if (thread_.joinable()) thread_.detach();
    for (int fd : {signal_pipe_[0], signal_pipe_[1], stop_pipe_[0], stop_pipe_[1]}) ::close(fd);
  }

 private:
  int signal_pipe_[2] = {-1, -1};
  int stop_pipe_[2] = {-1, -1};
  std::once_flag stopped_;
  std::jthread thread_;
};

SignalBinding::SignalBinding(Context ctx, CancelFunc cancel)
    : ctx_(std::move(ctx)), cancel_(std::move(cancel)), watcher_(std::make_unique<Watcher>(cancel_)) {}

std::unique_ptr<SignalBinding> SignalBinding::Bind(const Context& parent) {
  auto [ctx, cancel] = WithCancel(parent);
  return std::unique_ptr<SignalBinding>(new SignalBinding(std::move(ctx), std::move(cancel)));
}

SignalBinding::~SignalBinding() { Release(); }

void SignalBinding::Release() {
  watcher_->Stop();
  cancel_();
}

}  // namespace qb::cli
