/*
 * Starts child processes with posix_spawnp and tracks each one through a pidfd, so waiting,
 * reaping and killing reach that process even after its pid is reused. spawn_child builds the
 * pipes, file actions, signal state, argv and environment, spawns the child and opens the pidfd.
 * It then gives the parent's pipe ends to the ChildProcess as non-blocking asio descriptors.
 * try_wait and wait reap with waitid on the pidfd and cache the status; kill signals only until a
 * status is cached. release, run by the destructor and by move-assignment, closes the streams and
 * leaves a still-running child to be reaped in the background.
 */
#include "support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

#include "support/private_files.h"

extern char** environ;

namespace tolvo {

namespace {

int pidfd_open(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

int pidfd_send_signal(int pidfd, int sig) {
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0));
}

// Any end other than a normal exit stores si_status as the signal: a child killed by signal 9 gets
// signal 9 and leaves code untouched.
ExitStatus status_of(const siginfo_t& info) {
  ExitStatus st;
  if (info.si_code == CLD_EXITED)
    st.code = info.si_status;
  else
    st.signal = info.si_status;
  return st;
}

// Reaps the process if it has ended; none while it runs.
Result<std::optional<ExitStatus>> reap(int pidfd) {
  siginfo_t info{};
  for (;;) {
    // WNOHANG makes this return at once; an interrupted call is retried.
    if (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd), &info, WEXITED | WNOHANG) == 0) break;
    if (errno == EINTR) continue;
    return fail(os_error_text(errno));
  }
  // info starts zeroed, so an si_pid still at 0 means the child has not ended.
  if (info.si_pid == 0) return std::optional<ExitStatus>{};
  return std::optional<ExitStatus>{status_of(info)};
}

// Owns one descriptor and closes it on destruction or reset; release hands it over without
// closing, and a moved-from Fd holds -1.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(Fd&& o) noexcept : fd(std::exchange(o.fd, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      reset();
      fd = std::exchange(o.fd, -1);
    }
    return *this;
  }
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(std::exchange(fd, -1));
  }
  int release() { return std::exchange(fd, -1); }
};

// Both ends close-on-exec; the child's copies are made by dup2 in the child only.
Result<std::pair<Fd, Fd>> make_pipe() {
  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0) return fail(os_error_text(errno));
  return std::pair<Fd, Fd>{Fd(p[0]), Fd(p[1])};
}

Result<void> set_nonblocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return fail(os_error_text(errno));
  return {};
}

// The inherited environment with the requested entries replaced or added.
std::vector<std::string> child_environment(const SpawnRequest& req) {
  // An inherited entry is dropped when it begins with a requested key and '=': setting PATH drops
  // "PATH=/usr/bin" but keeps "PATHX=1". Requested entries follow, in env_set order.
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    bool replaced = false;
    for (const auto& [k, v] : req.env_set)
      if (entry.size() > k.size() && entry.substr(0, k.size()) == k && entry[k.size()] == '=') replaced = true;
    if (!replaced) env.emplace_back(entry);
  }
  for (const auto& [k, v] : req.env_set) env.push_back(k + "=" + v);
  return env;
}

// The pointers point into v's strings, so v must outlive the array and stay unchanged; the last
// element is the null terminator the exec call expects.
std::vector<char*> c_strings(std::vector<std::string>& v) {
  std::vector<char*> out;
  out.reserve(v.size() + 1);
  for (auto& s : v) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Both structures are destroyed on every return path of spawn_child, including the early failures.
struct SpawnAttrs {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnAttrs() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnAttrs() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
};

}  // namespace

std::string os_error_text(int err) { return std::system_category().message(err); }

asio::awaitable<Result<void>> PipeWriter::write_all(std::string_view data, std::chrono::milliseconds limit) {
  using namespace asio::experimental::awaitable_operators;
  if (!fd_.is_open()) co_return fail(os_error_text(EBADF));
  asio::steady_timer timer(fd_.get_executor());
  timer.expires_after(limit);
  // Races the write against the timer: whichever finishes first cancels the other, and index 1
  // means the timer finished first.
  auto outcome =
      co_await (asio::async_write(fd_, asio::buffer(data.data(), data.size()), asio::as_tuple(asio::use_awaitable)) ||
                timer.async_wait(asio::as_tuple(asio::use_awaitable)));
  if (outcome.index() == 1) co_return fail("write to sidecar timed out");
  auto [ec, n] = std::get<0>(outcome);
  if (ec) co_return fail(ec.message());
  if (n != data.size()) co_return fail("failed to write whole buffer");
  co_return Result<void>{};
}

ChildProcess::ChildProcess(ChildProcess&& o) noexcept
    : pid_(std::exchange(o.pid_, -1)),
      pidfd_(std::move(o.pidfd_)),
      status_(std::move(o.status_)),
      stdin_(std::move(o.stdin_)),
      stdout_(std::move(o.stdout_)),
      stderr_(std::move(o.stderr_)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& o) noexcept {
  if (this != &o) {
    // The child this object held is released first, so it goes to background reaping rather than
    // being dropped unreaped.
    release();
    pid_ = std::exchange(o.pid_, -1);
    pidfd_ = std::move(o.pidfd_);
    status_ = std::move(o.status_);
    stdin_ = std::move(o.stdin_);
    stdout_ = std::move(o.stdout_);
    stderr_ = std::move(o.stderr_);
  }
  return *this;
}

ChildProcess::~ChildProcess() { release(); }

void ChildProcess::release() {
  // Closing stdin lets the child see the end of its input.
  stdin_.reset();
  stdout_.reset();
  stderr_.reset();
  if (pid_ < 0) return;
  // With pid_ at -1, later calls and calls on a moved-from object stop at the check above.
  pid_ = -1;
  if (status_ || !pidfd_.is_open()) return;
  // Still running (or not yet reaped): the pidfd turns readable when it ends.
  auto fd = std::make_shared<asio::posix::stream_descriptor>(std::move(pidfd_));
  auto r = reap(fd->native_handle());
  // A child that has already ended was just reaped here; on an error nothing is waited for.
  if (!r || *r) return;
  // The callback reaps once the pidfd turns readable; its error and result are ignored.
  fd->async_wait(asio::posix::stream_descriptor::wait_read, [fd](boost::system::error_code) {
    auto reaped = reap(fd->native_handle());
    (void)reaped;
  });
}

Result<std::optional<ExitStatus>> ChildProcess::try_wait() {
  // A cached status is returned on every later call, since a process can be reaped only once.
  if (status_) return std::optional<ExitStatus>{*status_};
  if (!pidfd_.is_open()) return fail(os_error_text(ECHILD));
  auto r = reap(pidfd_.native_handle());
  if (r && *r) status_ = **r;
  return r;
}

Result<void> ChildProcess::kill() {
  if (status_) return {};  // already reaped: its pid may belong to someone else now
  if (!pidfd_.is_open()) return fail(os_error_text(ECHILD));
  if (pidfd_send_signal(pidfd_.native_handle(), SIGKILL) != 0) return fail(os_error_text(errno));
  return {};
}

// Returns a close-on-exec duplicate, so the caller can wait on its own descriptor while this one
// stays with the ChildProcess.
Result<asio::posix::stream_descriptor> ChildProcess::exit_notice() {
  if (!pidfd_.is_open()) return fail(os_error_text(ECHILD));
  int fd = ::fcntl(pidfd_.native_handle(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return fail(os_error_text(errno));
  return asio::posix::stream_descriptor(pidfd_.get_executor(), fd);
}

asio::awaitable<Result<ExitStatus>> ChildProcess::wait() {
  for (;;) {
    auto r = try_wait();
    if (!r) co_return fail(r.error());
    if (*r) co_return **r;
    // The pidfd turns readable when the process ends; the next pass of the loop reaps it in
    // try_wait.
    auto [ec] =
        co_await pidfd_.async_wait(asio::posix::stream_descriptor::wait_read, asio::as_tuple(asio::use_awaitable));
    if (ec) co_return fail(ec.message());
  }
}

Result<ChildProcess> spawn_child(const asio::any_io_executor& ex, const SpawnRequest& req) {
  // If one pipe fails, those already made are closed as their Fd wrappers go out of scope.
  std::optional<std::pair<Fd, Fd>> in, out, err;
  if (req.piped) {
    auto a = make_pipe();
    if (!a) return fail(a.error());
    auto b = make_pipe();
    if (!b) return fail(b.error());
    auto c = make_pipe();
    if (!c) return fail(c.error());
    in = std::move(*a);
    out = std::move(*b);
    err = std::move(*c);
  }

  SpawnAttrs sa;
  if (req.piped) {
    // The child gets stdin's read end and the write ends of stdout and stderr; the dup2 copies
    // lack close-on-exec, so they survive the exec while the originals do not.
    posix_spawn_file_actions_adddup2(&sa.actions, in->first.fd, 0);
    posix_spawn_file_actions_adddup2(&sa.actions, out->second.fd, 1);
    posix_spawn_file_actions_adddup2(&sa.actions, err->second.fd, 2);
  }
  // Nothing of ours beyond the three streams reaches the child, close-on-exec or not.
  posix_spawn_file_actions_addclosefrom_np(&sa.actions, 3);
  if (!req.working_dir.empty()) posix_spawn_file_actions_addchdir_np(&sa.actions, req.working_dir.c_str());
  // The client ignores SIGPIPE; the child starts with the default and an empty mask.
  sigset_t def, mask;
  sigemptyset(&def);
  sigaddset(&def, SIGPIPE);
  sigemptyset(&mask);
  posix_spawnattr_setsigdefault(&sa.attr, &def);
  posix_spawnattr_setsigmask(&sa.attr, &mask);
  posix_spawnattr_setflags(&sa.attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  // A relative path with a folder in it names a file from the client's folder, not the
  // child's new working folder.
  std::string program = req.program;
  // For example, with the client in /home/u, program bin/tool and working_dir /tmp/w, the path
  // becomes /home/u/bin/tool. A bare name has no '/' and is looked up on PATH by posix_spawnp, and
  // if getcwd fails the path stays as it was.
  if (!program.empty() && program.front() != '/' && program.find('/') != std::string::npos &&
      !req.working_dir.empty()) {
    std::array<char, 4096> cwd{};
    if (::getcwd(cwd.data(), cwd.size())) program = std::string(cwd.data()) + "/" + program;
  }
  std::vector<std::string> argv_s;
  if (req.started_file_mask) {
    // posix_spawn sets no mask, so a shell sets it and then becomes the program.
    char mask[8];
    // %04o renders a mask of 022 as 0022. The shell runs umask 0022, then execs $0, the program,
    // with the remaining arguments as $@.
    std::snprintf(mask, sizeof mask, "%04o", static_cast<unsigned>(started_file_mask()));
    argv_s = {"sh", "-c", std::string("umask ") + mask + " && exec \"$0\" \"$@\"", program};
    program = "/bin/sh";
  } else {
    argv_s.push_back(req.program);
  }
  argv_s.insert(argv_s.end(), req.args.begin(), req.args.end());
  auto argv = c_strings(argv_s);
  auto env_s = child_environment(req);
  auto envp = c_strings(env_s);

  pid_t pid = -1;
  // posix_spawnp returns its error number rather than setting errno.
  int rc = ::posix_spawnp(&pid, program.c_str(), &sa.actions, &sa.attr, argv.data(), envp.data());
  if (rc != 0) return fail(os_error_text(rc));

  // The pidfd is opened after the spawn; if that fails, the child is killed and reaped by pid at
  // once.
  int pfd = pidfd_open(pid);
  if (pfd < 0) {
    int e = errno;
    // Without a pidfd the child could be neither waited for nor killed safely.
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return fail(os_error_text(e));
  }
  ::fcntl(pfd, F_SETFD, FD_CLOEXEC);
  ChildProcess child(pid, asio::posix::stream_descriptor(ex, pfd));
  if (req.piped) {
    // The parent closes the child's ends so that stdout and stderr reach end of stream once the
    // child closes its copies.
    in->first.reset();
    out->second.reset();
    err->second.reset();
    // Asio's descriptors need non-blocking mode; a failure to set it is ignored.
    for (int fd : {in->second.fd, out->first.fd, err->first.fd}) {
      auto nb = set_nonblocking(fd);
      (void)nb;
    }
    // Each descriptor is released to asio, so the Fd destructors leave it open.
    child.stdin_.emplace(asio::posix::stream_descriptor(ex, in->second.release()));
    child.stdout_.emplace(asio::posix::stream_descriptor(ex, out->first.release()));
    child.stderr_.emplace(asio::posix::stream_descriptor(ex, err->first.release()));
  }
  return child;
}

// Any failure to start the program or to wait for it gives none rather than an error.
asio::awaitable<std::optional<ExitStatus>> run_and_wait(std::string program, std::vector<std::string> args) {
  auto ex = co_await asio::this_coro::executor;
  SpawnRequest req{std::move(program), std::move(args), {}, {}, false, true};
  auto child = spawn_child(ex, req);
  if (!child) co_return std::nullopt;
  auto st = co_await child->wait();
  if (!st) co_return std::nullopt;
  co_return *st;
}

}  // namespace tolvo
