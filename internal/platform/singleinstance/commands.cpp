#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "internal/base/text.h"
#include "internal/clock/task_group.h"
#include "internal/platform/singleinstance/instance.h"
#include "internal/platform/singleinstance/unix_line.h"

namespace qb::singleinstance {
namespace {

constexpr auto kExchangeTimeout = std::chrono::seconds(2);

std::string SocketPath(const std::string& dir) {
  return (std::filesystem::path(dir) / kSocketFileName).string();
}

void Serve(unixline::Socket connection, const CommandHandlers& handlers) {
  auto deadline = std::chrono::steady_clock::now() + kExchangeTimeout;
  auto line = connection.ReadLine(deadline);
  if (!line) return;
  std::string command = std::string(TrimSpace(*line));
  if (command == "stop" && handlers.Stop) {
    // The sender waits for the answer; the handler may end the process. A
    // sender gone before the answer changes nothing: the stop goes ahead.
    (void)connection.WriteAll("ok\n", deadline);
    connection.Close();
    handlers.Stop();
  } else if (command == "activate" && handlers.Activate) {
    handlers.Activate();
    // The window is raised already; a sender that left has nothing to learn.
    (void)connection.WriteAll("ok\n", deadline);
  }
}

// The connection tasks running, so that closing can wait for them: their
// handlers refer to what the listener's owner tears down after closing.
class ConnectionTasks : public std::enable_shared_from_this<ConnectionTasks> {
 public:
  explicit ConnectionTasks(CommandHandlers handlers) : handlers_(std::move(handlers)) {}

  // Serves the connection on a task of its own: a handler may block, or
  // close the listener. Fails when no task can be started.
  [[nodiscard]] Status Start(unixline::Socket connection) {
    return tasks_.Submit([self = shared_from_this(), connection = std::move(connection)]() mutable {
      Serve(std::move(connection), self->handlers_);
    });
  }

  // Waits until no connection task runs any more. Called from a handler
  // (which closes the listener on its way out) it does not wait: not for its
  // own task, and not for another that may be waiting for this one.
  void Wait() { tasks_.Close(); }

 private:
  const CommandHandlers handlers_;
  clock::TaskGroup tasks_;
};

// The accept task and what it shares with the connection tasks.
struct Listener {
  unixline::Socket socket;
  int wake_read = -1;
  int wake_write = -1;
  std::shared_ptr<ConnectionTasks> connections;
  std::jthread accept_task;
  std::once_flag closed;

  void StopAccepting() {
    char byte = 1;
    [[maybe_unused]] auto n = ::write(wake_write, &byte, 1);
    if (accept_task.joinable() && accept_task.get_id() != std::this_thread::get_id()) accept_task.join();
  }

  ~Listener() {
    StopAccepting();
    if (accept_task.joinable()) accept_task.detach();
    ::close(wake_read);
    ::close(wake_write);
  }
};

[[nodiscard]] Status Send(const std::string& dir, const std::string& command) {
  auto deadline = std::chrono::steady_clock::now() + kExchangeTimeout;
  auto connection = unixline::Connect(SocketPath(dir), deadline);
  if (!connection) return FailWrap(connection.error(), "connect to existing instance");
  deadline = std::chrono::steady_clock::now() + kExchangeTimeout;
  if (auto written = connection->WriteAll(command + "\n", deadline); !written) {
    return FailWrap(written.error(), "send " + command);
  }
  auto answer = connection->ReadLine(deadline);
  if (command == "activate") return Ok();  // delivered once written
  if (!answer || TrimSpace(*answer) != "ok") return Fail("existing instance did not acknowledge " + command);
  return Ok();
}

}  // namespace

Result<CloseFunc> Instance::ListenForCommands(CommandHandlers handlers) {
  std::string path = SocketPath(dir_);
  ::unlink(path.c_str());
  auto socket = unixline::Listen(path);
  if (!socket) return FailWrap(socket.error(), "listen on unix socket");

  int wake[2];
  if (::pipe2(wake, O_CLOEXEC) != 0) {
    ::unlink(path.c_str());
    return Fail("listen on unix socket: pipe: " + std::string(std::strerror(errno)));
  }
  auto listener = std::make_shared<Listener>();
  listener->wake_read = wake[0];
  listener->wake_write = wake[1];
  listener->socket = std::move(*socket);
  listener->connections = std::make_shared<ConnectionTasks>(std::move(handlers));
  listener->accept_task = std::jthread([raw = listener.get()] {
    while (auto connection = unixline::Accept(raw->socket, raw->wake_read)) {
      // Unserved, the connection closes unanswered, which its sender reports.
      (void)raw->connections->Start(std::move(*connection));
    }
  });

  return CloseFunc([listener, path] {
    std::call_once(listener->closed, [&] {
      listener->StopAccepting();
      listener->socket.Close();
      ::unlink(path.c_str());
    });
    // No new connection starts now; the ones under way end before we return.
    listener->connections->Wait();
  });
}

[[nodiscard]] Status NotifyExisting(const std::string& dir) { return Send(dir, "activate"); }

[[nodiscard]] Status NotifyStop(const std::string& dir) { return Send(dir, "stop"); }

}  // namespace qb::singleinstance
