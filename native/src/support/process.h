// Child processes for the agent bridge: started with posix_spawn (safe in a threaded
// process), standard streams piped or shared, every other descriptor closed in the
// child, and waits driven by the run time through a pidfd (no thread parked in waitpid,
// no polling). Releasing a handle never kills the process; an unreaped one is reaped
// in the background when it ends, so no zombie is left.
#pragma once

#include <sys/types.h>

#include <boost/asio.hpp>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/result.h"

namespace tolvo {

namespace asio = boost::asio;

// The read end of a child's output pipe (non-blocking, driven by the run time).
class PipeReader {
 public:
  explicit PipeReader(asio::posix::stream_descriptor fd) : fd_(std::move(fd)) {}
  PipeReader(PipeReader&&) noexcept = default;
  PipeReader& operator=(PipeReader&&) noexcept = default;
  asio::posix::stream_descriptor& descriptor() { return fd_; }

 private:
  asio::posix::stream_descriptor fd_;
};

// The write end of a child's standard input. Closed when destroyed.
class PipeWriter {
 public:
  explicit PipeWriter(asio::posix::stream_descriptor fd) : fd_(std::move(fd)) {}
  PipeWriter(PipeWriter&&) noexcept = default;
  PipeWriter& operator=(PipeWriter&&) noexcept = default;

  // Writes all of data, waiting while the pipe is full; gives up after `limit`.
  // The error is the system's text ("Broken pipe" for a reader that has gone).
  asio::awaitable<Result<void>> write_all(std::string_view data, std::chrono::milliseconds limit);

 private:
  asio::posix::stream_descriptor fd_;
};

// How a process ended: its exit code, or none when a signal ended it.
struct ExitStatus {
  std::optional<int> code;
  std::optional<int> signal;
};

struct SpawnRequest {
  std::string program;  // a path, or a bare name looked up on PATH
  std::vector<std::string> args;
  std::string working_dir;                                   // empty: the client's own
  std::vector<std::pair<std::string, std::string>> env_set;  // added to the inherited environment
  bool piped = true;                                         // false: the child shares the client's standard streams
  // The child gets the file-mode mask the client was started with, not the client's
  // private one (every child but the agent, whose files are the app's).
  bool started_file_mask = false;
};

class ChildProcess {
 public:
  ChildProcess(pid_t pid, asio::posix::stream_descriptor pidfd) : pid_(pid), pidfd_(std::move(pidfd)) {}
  ChildProcess(ChildProcess&& o) noexcept;
  ChildProcess& operator=(ChildProcess&& o) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // Does not kill: a process still running is reaped in the background when it ends.
  ~ChildProcess();

  pid_t pid() const { return pid_; }
  std::optional<PipeWriter> take_stdin() { return std::exchange(stdin_, std::nullopt); }
  std::optional<PipeReader> take_stdout() { return std::exchange(stdout_, std::nullopt); }
  std::optional<PipeReader> take_stderr() { return std::exchange(stderr_, std::nullopt); }

  // Non-blocking: the status once the process has ended, none while it runs.
  Result<std::optional<ExitStatus>> try_wait();
  // SIGKILL to this process only, through its pidfd.
  Result<void> kill();
  // Resumes when the process has ended (and is reaped).
  asio::awaitable<Result<ExitStatus>> wait();
  // A descriptor of its own that turns readable when the process ends; it reaps nothing,
  // so a watcher needs no hold on this handle.
  Result<asio::posix::stream_descriptor> exit_notice();

 private:
  friend Result<ChildProcess> spawn_child(const asio::any_io_executor& ex, const SpawnRequest& req);
  void release();

  pid_t pid_ = -1;
  asio::posix::stream_descriptor pidfd_;
  std::optional<ExitStatus> status_;
  std::optional<PipeWriter> stdin_;
  std::optional<PipeReader> stdout_, stderr_;
};

// Starts the program. The error is the system's text of what failed.
Result<ChildProcess> spawn_child(const asio::any_io_executor& ex, const SpawnRequest& req);

// Runs the program with the client's own standard streams and the file-mode mask the
// client was started with, and resumes when it has ended; none when it could not be started.
asio::awaitable<std::optional<ExitStatus>> run_and_wait(std::string program, std::vector<std::string> args);

// The system's display text of an errno value.
std::string os_error_text(int err);

}  // namespace tolvo
