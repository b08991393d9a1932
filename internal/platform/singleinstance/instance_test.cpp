/*
 * Exercises the profile lock, the command socket and the stopping of a running instance against
 * real files, sockets and processes. The fixture gives each test a data directory of its own that
 * does not exist yet. Where a rival for the lock is needed, a second Instance in this process
 * often serves; a stop that must signal or kill its target uses a separate holder program, started
 * by fork and exec. Handlers run on background tasks, so latches and promises fix the order of
 * events between them and the test body.
 */
#include "internal/platform/singleinstance/instance.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <latch>
#include <thread>

#include "internal/platform/singleinstance/unix_line.h"
#include "internal/testsupport/testsupport.h"

namespace qb::singleinstance {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::Each;
using ::testing::HasSubstr;
using ::testing::Not;
using testsupport::CapturedLog;
using testsupport::ModeOf;

class SingleInstanceTest : public ::testing::Test {
 protected:
  std::string LockPath() const { return dir_ + "/quarn-brenk.lock"; }
  std::string ReadLock() const { return testsupport::ReadFile(LockPath()); }
  void WriteLock(const std::string& content) const {
    fs::create_directories(dir_);
    testsupport::WriteFile(LockPath(), content);
  }

  // Starts the holder process and waits until it has the lock and listens.
  pid_t StartHolder(const char* mode) {
    // Carries the holder's standard output. The parent closes its own write end before reading, so
    // a holder that fails to start gives end of file, and a failed expectation, instead of a read
    // that blocks for good.
    int out[2];
    EXPECT_EQ(::pipe(out), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::execl(QB_LOCK_HOLDER, QB_LOCK_HOLDER, dir_.c_str(), mode, nullptr);
      ::_exit(127);
    }
    ::close(out[1]);
    // The read leaves the last byte alone, so the zero-filled buffer stays a terminated string for
    // the comparison.
    char buffer[16] = {};
    EXPECT_GT(::read(out[0], buffer, sizeof buffer - 1), 0);
    ::close(out[0]);
    EXPECT_STREQ(buffer, "ready\n");
    return pid;
  }

  // Must stay declared before dir_, whose initializer uses it: members are initialized in
  // declaration order.
  testsupport::TempDir root_;
  // Not there yet: the code under test makes it, and gives it its mode.
  std::string dir_ = root_.File("run");
};

TEST_F(SingleInstanceTest, LockIsExclusiveNamesItsHolderAndIsDeletedOnRelease) {
  auto first = TryAcquire(dir_, logging::Discard());
  ASSERT_TRUE(first && first->instance) << (first ? "" : first.error().Message());
  EXPECT_EQ(ReadLock(), std::to_string(::getpid()) + "\n");
  EXPECT_EQ(ModeOf(LockPath()), 0600u);

  // This try comes from the same process, so the lock has to conflict between two separate opens
  // of the file, not just between two processes.
  auto second = TryAcquire(dir_, logging::Discard());
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->already_running);
  EXPECT_FALSE(second->instance);
  EXPECT_EQ(ReadLock(), std::to_string(::getpid()) + "\n") << "the holder's file stays untouched";

  EXPECT_TRUE(first->instance->Release());
  EXPECT_FALSE(fs::exists(LockPath()));
  EXPECT_TRUE(first->instance->Release()) << "a second release does nothing";
}

TEST_F(SingleInstanceTest, ReleaseDeletesOnlyItsOwnFileAndClosesOnlyOnce) {
  // The path names another file by now (deleted and made again by hand):
  // that one is not this holder's to delete.
  auto acquired = TryAcquire(dir_, logging::Discard());
  ASSERT_TRUE(acquired && acquired->instance);
  ASSERT_EQ(::unlink(LockPath().c_str()), 0);
  WriteLock("someone else's\n");
  // The held descriptor still refers to the deleted file while the path names the new one, so
  // Release skips its unlink and only closes.
  EXPECT_TRUE(acquired->instance->Release());
  EXPECT_EQ(ReadLock(), "someone else's\n");

  // A close that fails still ends the descriptor: its number, taken by
  // another file since, is not closed again, nor is the path deleted again.
  int number = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(number, 0);
  ::close(number);
  CapturedLog log;
  {
    Instance broken(dir_, number, log.Logger());
    // The number is already closed, so close fails with EBADF; lock_fd_ was set to -1 before that
    // call, which is what makes the second Release a no-op.
    auto released = broken.Release();
    ASSERT_FALSE(released);
    EXPECT_TRUE(log.Has("lock file close error"));
    int other = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    // Puts an open file on exactly the old number, where a repeated close would hit it. If open
    // already returned that number, dup2 changes nothing and the descriptor must stay open.
    ASSERT_EQ(::dup2(other, number), number);
    if (other != number) ::close(other);
    EXPECT_TRUE(broken.Release());
    EXPECT_EQ(ReadLock(), "someone else's\n");
  }
  // Checked outside the scope so that the destructor has run; F_GETFD gives -1 for a number that
  // is not open.
  EXPECT_NE(::fcntl(number, F_GETFD), -1) << "the destructor closed a descriptor it no longer owns";
  ::close(number);
}

TEST_F(SingleInstanceTest, ReacquireTakesTheLockBackUnlessAnotherProcessHasIt) {
  auto acquired = TryAcquire(dir_, logging::Discard());
  ASSERT_TRUE(acquired && acquired->instance);
  Instance& instance = *acquired->instance;
  EXPECT_TRUE(instance.Reacquire()) << "a held lock stays as it is";
  ASSERT_TRUE(instance.Release());

  ASSERT_TRUE(instance.Reacquire());
  EXPECT_EQ(ReadLock(), std::to_string(::getpid()) + "\n");
  EXPECT_TRUE(TryAcquire(dir_, logging::Discard())->already_running);
  ASSERT_TRUE(instance.Release());

  // Stands in for another process: it locks through a descriptor of its own, so the released
  // instance finds the lock taken.
  auto other = TryAcquire(dir_, logging::Discard());
  ASSERT_TRUE(other && other->instance);
  auto taken = instance.Reacquire();
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error().Message(), "another process holds the lock");
  EXPECT_TRUE(other->instance->Release());
  EXPECT_TRUE(instance.Release()) << "nothing was taken, nothing to release";
}

TEST_F(SingleInstanceTest, StaleAndGarbageLockFilesAreCleanedBeforeTheLockIsTried) {
  // Once the child has exited and been reaped, its PID no longer names it. Without the waitpid it
  // would stay a zombie, which kill(pid, 0) still finds, and the file would not count as stale.
  pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ::waitpid(dead, nullptr, 0);

  // The two large numbers fit ParsePid's long long and fail only its range check: 2147483648 is
  // one above the largest 32-bit pid_t. The empty text and "abc" already fail as numbers.
  struct Case {
    std::string content;
    const char* record;
  } cases[] = {
      {"abc\n", "removing unparseable lock file"},
      {"", "removing unparseable lock file"},
      {std::to_string(dead) + "\n", "removing stale lock file from dead process"},
      // Beyond pid_t: no process ID, however it would wrap (to -1 here).
      {"4294967295\n", "removing unparseable lock file"},
      {"2147483648\n", "removing unparseable lock file"},
  };
  for (const auto& c : cases) {
    WriteLock(c.content);
    CapturedLog log;
    auto acquired = TryAcquire(dir_, log.Logger());
    ASSERT_TRUE(acquired && acquired->instance) << c.content;
    EXPECT_TRUE(log.Has(c.record)) << c.content;
    EXPECT_TRUE(acquired->instance->Release());
  }

  WriteLock(std::to_string(::getppid()) + "\n");  // alive, but nobody holds the lock
  CapturedLog log;
  auto acquired = TryAcquire(dir_, log.Logger());
  ASSERT_TRUE(acquired && acquired->instance);
  // The PID names an existing process, so the cleaning leaves the file in place; the lock is then
  // taken on it all the same, because the lock and not the content decides.
  EXPECT_THAT(log.Lines(), Each(Not(HasSubstr("removing"))));
}

TEST_F(SingleInstanceTest, CommandsAreTrimmedAndAnsweredInTheRightOrder) {
  auto acquired = TryAcquire(dir_, logging::Discard());
  ASSERT_TRUE(acquired && acquired->instance);
  // The latch reports that the stop handler was entered, and the promise keeps it there until the
  // test lets go. The counter is atomic because handlers run on connection tasks.
  std::latch stop_called(1);
  std::promise<void> release_stop;
  std::atomic<int> activations{0};
  auto close = acquired->instance->ListenForCommands(
      {[&] { ++activations; },
       [&, released = release_stop.get_future().share()] {
         stop_called.count_down();
         released.wait();
       }});
  ASSERT_TRUE(close) << close.error().Message();

  EXPECT_TRUE(NotifyExisting(dir_));
  // "ok" arrives while the stop handler is still blocked: the answer comes first.
  EXPECT_TRUE(NotifyStop(dir_));
  stop_called.wait();
  release_stop.set_value();

  // Talks to the socket directly, so that a test can send padding and unknown words that
  // NotifyExisting and NotifyStop never send, and see the raw answer.
  auto exchange = [&](const std::string& line) -> std::optional<std::string> {
    auto deadline = std::chrono::steady_clock::now() + 2s;
    auto socket = unixline::Connect(dir_ + "/quarn-brenk.sock", deadline);
    EXPECT_TRUE(socket);
    EXPECT_TRUE(socket->WriteAll(line, deadline));
    return socket->ReadLine(deadline);
  };
  EXPECT_EQ(exchange("  activate \t\n"), "ok");
  // Commands are case sensitive. Serve returns from an unknown one without writing, so the
  // connection closes and no line arrives.
  EXPECT_EQ(exchange("ACTIVATE\n"), std::nullopt);
  // One from NotifyExisting and one from the padded line. The handler runs before "ok" is written,
  // so the count is settled once the answer is read.
  EXPECT_EQ(activations.load(), 2);

  EXPECT_EQ(ModeOf(dir_ + "/quarn-brenk.sock"), 0600u);
  // The directory gets its mode from TakeLock, not from the listener.
  EXPECT_EQ(ModeOf(dir_), 0700u);

  (*close)();
  EXPECT_FALSE(fs::exists(dir_ + "/quarn-brenk.sock"));
  EXPECT_THAT(NotifyExisting(dir_).error().Message(), HasSubstr("connect to existing instance: "));
}

TEST_F(SingleInstanceTest, ClosingWaitsForTheCommandsUnderWay) {
  auto acquired = TryAcquire(dir_, logging::Discard());
  ASSERT_TRUE(acquired && acquired->instance);
  std::latch activating(1);
  std::promise<void> release;
  std::atomic<bool> activate_done{false};
  auto close = acquired->instance->ListenForCommands({[&, released = release.get_future().share()] {
                                                        activating.count_down();
                                                        released.wait();
                                                        activate_done = true;
                                                      },
                                                      {}});
  ASSERT_TRUE(close);
  // Needs a thread of its own: the answer to "activate" is written only after the handler returns,
  // and the sender waits for it up to its timeout.
  auto client = std::async(std::launch::async, [&] { return NotifyExisting(dir_); });
  activating.wait();
  // Reads the flag directly after closing returns, so a close that did not wait for the handler
  // would give false.
  auto closed = std::async(std::launch::async, [&] {
    (*close)();
    return activate_done.load();
  });
  // The handler is held, so closing cannot return yet.
  EXPECT_EQ(closed.wait_for(100ms), std::future_status::timeout);
  release.set_value();
  EXPECT_TRUE(closed.get()) << "closing returned while the handler still ran";
  EXPECT_TRUE(client.get());

  // A handler that closes the listener itself, as the window's close does,
  // does not wait for its own task.
  CloseFunc close_again;
  std::latch stopped(1);
  auto again = acquired->instance->ListenForCommands({{}, [&] {
                                                        close_again();
                                                        stopped.count_down();
                                                      }});
  ASSERT_TRUE(again);
  // The handler holds close_again by reference, so it must be assigned before a stop command is
  // sent.
  close_again = *again;
  EXPECT_TRUE(NotifyStop(dir_));
  stopped.wait();
  EXPECT_FALSE(fs::exists(dir_ + "/quarn-brenk.sock"));
  // Called from outside a handler, this one does wait, so the stop task has ended before the
  // locals it refers to go away. The socket was already closed and deleted by the first call.
  close_again();
}

TEST_F(SingleInstanceTest, ForceRemoveLeavesAHeldLockAlone) {
  auto held = TryAcquire(dir_, logging::Discard());
  ASSERT_TRUE(held && held->instance);
  CapturedLog log;
  ForceRemoveLock(dir_, log.Logger());
  EXPECT_TRUE(fs::exists(LockPath()));
  EXPECT_TRUE(log.Has("force-remove lock file failed"));
  EXPECT_TRUE(TryAcquire(dir_, logging::Discard())->already_running);
  EXPECT_TRUE(held->instance->Release());

  // The PID plays no part here: ForceRemoveLock does not read the file and goes only by whether
  // its lock is held.
  WriteLock("12345678\n");  // nobody holds it
  CapturedLog removed;
  ForceRemoveLock(dir_, removed.Logger());
  EXPECT_FALSE(fs::exists(LockPath()));
  EXPECT_TRUE(removed.Has("force-removed lock file"));
}

TEST_F(SingleInstanceTest, SilentPeerDeliversActivateButFailsStop) {
  fs::create_directories(dir_);
  auto listener = unixline::Listen(dir_ + "/quarn-brenk.sock");
  ASSERT_TRUE(listener);  // accepted by the kernel's backlog, never answered
  // Send waits out its two-second read deadline in both calls. For "activate" the missing answer
  // is ignored, while for "stop" it is a failure.
  EXPECT_TRUE(NotifyExisting(dir_));
  auto stop = NotifyStop(dir_);
  ASSERT_FALSE(stop);
  EXPECT_EQ(stop.error().Message(), "existing instance did not acknowledge stop");
}

TEST_F(SingleInstanceTest, StopExistingWithoutAHolder) {
  // The directory does not exist, so reading the lock file gives ENOENT, which counts as nothing
  // running and not as an error.
  EXPECT_FALSE(StopExisting(dir_, 1s).was_running);
  EXPECT_FALSE(StopExisting(dir_, 1s).error);

  // The own PID is refused before the lock is tried, so this holds although nobody has locked the
  // file.
  WriteLock(std::to_string(::getpid()) + "\n");
  auto self = StopExisting(dir_, 1s);
  ASSERT_TRUE(self.error);
  EXPECT_EQ(self.error->Message(), "refusing to stop the control process itself");

  // A lock file that names no process, and that no process holds: nothing
  // runs, so there is nothing to stop.
  for (const char* invalid : {"0\n", "-1\n", "4294967295\n", "garbled\n", ""}) {
    // ParsePid rejects each of these, 0 and -1 by its range check, so the stop goes through
    // StopWithoutPid. There the lock can be taken, and releasing it deletes the file.
    WriteLock(invalid);
    auto outcome = StopExisting(dir_, 1s, logging::Discard());
    EXPECT_FALSE(outcome.error) << invalid << ": " << outcome.error->Message();
    EXPECT_FALSE(outcome.was_running) << invalid;
    EXPECT_FALSE(fs::exists(LockPath())) << invalid;
  }

  // The PID is valid and alive, but TryAcquire gets the lock, so StopExisting returns before it
  // sends a command or a signal.
  WriteLock(std::to_string(::getppid()) + "\n");  // a live process that holds no lock
  auto unlocked = StopExisting(dir_, 1s, logging::Discard());
  EXPECT_FALSE(unlocked.was_running);
  EXPECT_FALSE(unlocked.error);
  EXPECT_FALSE(fs::exists(LockPath()));
}

TEST_F(SingleInstanceTest, StopExistingStopsGracefullyOrByForce) {
  // Children are reaped as soon as they die so that the exit wait sees them gone.
  pid_t obeying = StartHolder("obey");
  // A future from std::async waits in its destructor, so the test does not end before the child is
  // reaped.
  auto obeying_reaper = std::async(std::launch::async, [&] { ::waitpid(obeying, nullptr, 0); });
  auto started = std::chrono::steady_clock::now();
  auto graceful = StopExisting(dir_, 3s, logging::Discard());
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s) << "the exit was seen, not waited out";
  EXPECT_TRUE(graceful.was_running);
  EXPECT_FALSE(graceful.forced);
  EXPECT_EQ(graceful.pid, obeying);
  EXPECT_FALSE(graceful.error);

  pid_t lingering = StartHolder("linger");
  auto reaper = std::async(std::launch::async, [&] { ::waitpid(lingering, nullptr, 0); });
  // The holder is a separate executable, so its name is passed; the default would be the name of
  // this test program, and the forced stop would be refused.
  auto forced = StopExisting(dir_, 300ms, logging::Discard(), "lock_holder_for_test");
  EXPECT_TRUE(forced.was_running);
  EXPECT_TRUE(forced.forced);
  EXPECT_EQ(forced.pid, lingering);
  EXPECT_FALSE(forced.error) << forced.error->Message();
}

TEST_F(SingleInstanceTest, ForceStopOnlyEndsThisProgramHoldingTheLock) {
  pid_t lingering = StartHolder("linger");
  auto reaper = std::async(std::launch::async, [&] { ::waitpid(lingering, nullptr, 0); });
  // The process does hold the lock, but its executable has another name, and IsProgramHolding
  // requires both.
  auto refused = StopExisting(dir_, 300ms, logging::Discard(), "quarn-brenk");
  EXPECT_FALSE(refused.forced);
  ASSERT_TRUE(refused.error);
  EXPECT_EQ(refused.error->Message(), "refusing to force-stop process " + std::to_string(lingering) +
                                          ": it is not quarn-brenk holding the runtime lock");
  // Signal 0 delivers nothing and only tests that the process exists.
  EXPECT_EQ(::kill(lingering, 0), 0) << "still running";
  ::kill(lingering, SIGKILL);
  // Waits until the killed holder is gone and its lock with it, so that the next holder can take
  // the lock.
  reaper.wait();

  pid_t obeying = StartHolder("obey");
  auto obeying_reaper = std::async(std::launch::async, [&] { ::waitpid(obeying, nullptr, 0); });
  // The holder keeps its lock but its file no longer names it, so only the socket can reach it,
  // and its exit shows by the lock becoming free.
  WriteLock("garbled\n");
  auto garbled = StopExisting(dir_, 3s, logging::Discard());
  EXPECT_TRUE(garbled.was_running);
  EXPECT_EQ(garbled.pid, std::nullopt) << "the file names no process to report";
  EXPECT_FALSE(garbled.forced);
  EXPECT_FALSE(garbled.error) << garbled.error->Message();
  EXPECT_EQ(obeying_reaper.wait_for(3s), std::future_status::ready) << "stopped through the socket";
}

TEST_F(SingleInstanceTest, ALinkInPlaceOfTheLockFileIsRefused) {
  fs::create_directories(dir_);
  std::string target = root_.File("precious");
  testsupport::WriteFile(target, "keep me");
  fs::create_symlink(target, LockPath());
  auto acquired = TryAcquire(dir_, logging::Discard());
  ASSERT_FALSE(acquired);
  EXPECT_EQ(acquired.error().Message(),
            "open lock file: " + LockPath() + " is a symbolic link, not a lock file of this program");
  // Following the link would have destroyed this text, because TakeLock empties the file it has
  // locked before writing the PID.
  EXPECT_EQ(testsupport::ReadFile(target), "keep me");
}

}  // namespace
}  // namespace qb::singleinstance
