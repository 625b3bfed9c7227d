/*
 * Runs the agent commands against one shared AgentRuntime record, taken from the app's state and
 * changed only under its asynchronous mutex. agent_start and send_with_agent launch the agent
 * through spawn_sidecar, attach the output readers with start_sidecar_readers, and register the
 * child with register_agent. register_agent also spawns watch_agent_end, which later reaps an
 * unexpected end, clears the record and emits one "error" event. agent_pause empties the record
 * before killing the child, so that watcher stays silent. The two status commands read the record,
 * one waiting for the lock and one not.
 */
#include "agent/agent_commands.h"

#include <string.h>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "agent/sessions_dir.h"
#include "agent/sidecar_launcher.h"
#include "agent/sidecar_protocol.h"
#include "config/shared_facts.h"
#include "shell/agent_runtime.h"
#include "support/line_reader.h"
#include "support/private_files.h"

namespace tolvo {

namespace {

// How long agent_start watches a new agent before taking it as started; an end inside this window
// fails the start instead of raising an event.
constexpr std::chrono::milliseconds early_exit_wait{250};

// Every command reaches the record through here; without registered state there is nothing to
// lock.
Result<std::shared_ptr<SharedAgentRuntime>> shared_runtime(const App& app) {
  auto shared = app.state<SharedAgentRuntime>();
  if (!shared) return fail("agent state is not registered");
  return shared;
}

// The path is returned only when create_private_directories also succeeds, so storageDir names a
// folder that was just made.
Result<std::string> prepare_sessions_dir(const App& app) {
  auto dir = sessions_dir(app);
  if (!dir) return dir;
  auto made = create_private_directories(*dir);
  if (!made) return fail(made.error());
  return dir;
}

// The log path, its folder created; a folder that cannot be made is only a loss of lines.
std::string prepare_log_path(const App& app) {
  std::string path = sidecar_log_path(app.app_log_dir(), app.app_data_dir());
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  return path;
}

// Leaves an empty record, which reads as idle and is relaunched on the next start or send; callers
// reach this only after try_wait reported an end or failed.
void clear(AgentRuntime& rt) {
  rt.child.reset();  // released, not killed
  rt.stdin.reset();
  rt.started_at.reset();
}

// How long the report of an agent's end waits for the rest of its error output (a
// browser it started may hold the pipe open after it).
constexpr std::chrono::milliseconds error_output_wait{500};

// Waits for the error reader of an ended agent to take the rest of its output.
asio::awaitable<void> wait_for_error_output(SidecarErrorTail& tail) {
  using namespace asio::experimental::awaitable_operators;
  // Whichever of the end signal or the timer completes first finishes the co_await, and the other
  // operation is cancelled.
  asio::steady_timer limit(co_await asio::this_coro::executor, error_output_wait);
  co_await (tail.ended.async_receive(asio::as_tuple(asio::use_awaitable)) ||
            limit.async_wait(asio::as_tuple(asio::use_awaitable)));
}

// One Russian sentence for the screen; the agent's own last lines travel apart from it.
std::string agent_end_text(const ExitStatus& st) {
  std::string text = "Агент неожиданно завершился";
  // Example: exit code 1 adds " (код 1)", and signal 9 adds " (сигнал 9, SIGKILL)" when
  // sigabbrev_np knows the name. An end with neither a code nor a signal keeps only the bare
  // sentence.
  if (st.code) {
    text += " (код " + std::to_string(*st.code) + ")";
  } else if (st.signal) {
    const char* abbrev = ::sigabbrev_np(*st.signal);
    text += " (сигнал " + std::to_string(*st.signal) + (abbrev ? std::string(", SIG") + abbrev : "") + ")";
  }
  text += ".";
  return text;
}

// Notices the end of a registered agent at once: reaps it, clears the registration as
// agent_start does for a dead one, and tells the page in one "error" event. An agent
// that agent_pause stopped, or one replaced meanwhile, is no longer registered and is
// not reported. Its last error lines (a screenful at most) go in "log", for the page's
// event log; the sentence on screen is the message alone.
asio::awaitable<void> watch_agent_end(App app, asio::posix::stream_descriptor notice,
                                      std::shared_ptr<SidecarErrorTail> tail) {
  co_await notice.async_wait(asio::posix::stream_descriptor::wait_read, asio::as_tuple(asio::use_awaitable));
  // Waiting before taking the lock lets the stderr reader finish, so the tail already holds the
  // last lines when they are read below.
  co_await wait_for_error_output(*tail);
  auto shared = shared_runtime(app);
  if (!shared) co_return;
  std::optional<ExitStatus> status;
  {
    auto lock = co_await (*shared)->mutex.lock();
    AgentRuntime& rt = (*shared)->runtime;
    if (!rt.child) co_return;
    // Only a child that has ended is reaped and reported; a try_wait error or a still-running
    // child leaves the record untouched.
    auto ended = rt.child->try_wait();
    if (!ended || !*ended) co_return;  // another agent, still running
    status = **ended;
    clear(rt);
  }
  json event = json::object();
  event["type"] = "error";
  event["message"] = agent_end_text(*status);
  if (std::string lines = tail->text(); !lines.empty()) event["log"] = std::move(lines);
  app.emit("agent://event", event);
}

// Registers a launched agent and starts watching for its end.
void register_agent(AgentRuntime& rt, const App& app, SpawnedSidecar spawned, std::shared_ptr<SidecarErrorTail> tail) {
  auto notice = spawned.child.exit_notice();
  rt.stdin.emplace(std::move(spawned.stdin));
  rt.child.emplace(std::move(spawned.child));
  // Without a notice, an unexpected end is found only when agent_start next calls try_wait.
  if (notice)
    app.spawn(watch_agent_end(app, std::move(*notice), std::move(tail)), "agent end watch");
  else
    std::fprintf(stderr, "the agent's end cannot be watched: %s\n", notice.error().c_str());
}

// Makes sure an agent is registered, launching one when none is. No liveness check.
asio::awaitable<Result<void>> ensure_sidecar(AgentRuntime& rt, const App& app) {
  // The caller holds the lock. There is no try_wait here, so a child that has ended but not yet
  // been cleared still receives the message.
  if (rt.child) co_return Result<void>{};
  auto spawned = co_await spawn_sidecar(app);
  if (!spawned) co_return fail(spawned.error());
  // The readers take the output pipes before register_agent moves the child into the record.
  auto tail = start_sidecar_readers(app, spawned->child, prepare_log_path(app));
  register_agent(rt, app, std::move(*spawned), std::move(tail));
  co_return Result<void>{};
}

// Used by connect and sign-in. The sessions folder is prepared before the lock, so a failure there
// never launches an agent; the reply is JSON null on success.
asio::awaitable<Result<ordered_json>> send_with_agent(App app, json message) {
  auto dir = prepare_sessions_dir(app);
  if (!dir) co_return fail(dir.error());
  message["storageDir"] = *dir;
  auto shared = shared_runtime(app);
  if (!shared) co_return fail(shared.error());
  auto lock = co_await (*shared)->mutex.lock();
  AgentRuntime& rt = (*shared)->runtime;
  auto ensured = co_await ensure_sidecar(rt, app);
  if (!ensured) co_return fail(ensured.error());
  auto sent = co_await send_to_sidecar(rt.stdin, message);
  lock.release();
  if (!sent) co_return fail(sent.error());
  co_return ordered_json(nullptr);
}

}  // namespace

json start_message(const StartArgs& args, const std::string& storage_dir) {
  json m = json::object();
  m["kind"] = "start";
  m["apiUrl"] = args.apiUrl;
  // An absent token is sent as an explicit null rather than left out; engine below follows the
  // same rule.
  m["sessionToken"] = args.sessionToken ? json(*args.sessionToken) : json(nullptr);
  m["resume"] = args.resume;
  m["profile"] = args.profile;
  m["platforms"] = args.platforms;
  m["storageDir"] = storage_dir;
  m["apply"] = args.apply.value_or(false);
  m["cycleIntervalMs"] = args.cycleIntervalMs.value_or(start_defaults().cycle_interval_ms);
  m["maxPerCycle"] = args.maxPerCycle.value_or(start_defaults().max_per_cycle);
  m["engine"] = args.engine ? *args.engine : json(nullptr);
  return m;
}

std::string sidecar_log_path(const Result<std::string>& log_dir, const Result<std::string>& data_dir) {
  std::string dir;
  // The order is: log folder, data folder, a non-empty TMPDIR, then /tmp.
  if (log_dir)
    dir = *log_dir;
  else if (data_dir)
    dir = *data_dir;
  else if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp)
    dir = tmp;
  else
    dir = "/tmp";
  // "/tmp/" and "/tmp" both give "/tmp/sidecar.log"; an empty folder string gives "/sidecar.log".
  if (!dir.empty() && dir.back() == '/') return dir + "sidecar.log";
  return dir + "/sidecar.log";
}

std::string sidecar_log_tail(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "(no log)";
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A read error, or text that is not valid UTF-8, reads as "(no log)" just like a missing file.
  if (in.bad() || !is_valid_utf8(text)) return "(no log)";
  std::vector<std::string_view> lines;
  std::string_view rest = text;
  // A "\r" is dropped only before a newline, and a final newline adds no empty line: "a\r\nb\n"
  // gives "a" and "b".
  while (!rest.empty()) {
    auto nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  std::string tail;
  // With twenty lines, indices 12 to 19 are kept and joined with no trailing newline.
  std::size_t from = lines.size() > 8 ? lines.size() - 8 : 0;
  for (std::size_t i = from; i < lines.size(); ++i) {
    if (i > from) tail += '\n';
    tail += lines[i];
  }
  return tail;
}

std::string format_timestamp(std::int64_t seconds) {
  // Negative times become the epoch; unsigned arithmetic keeps every division below non-negative.
  const std::uint64_t secs = seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
  const std::uint64_t days = secs / 86400, sod = secs % 86400;
  const std::uint64_t hour = sod / 3600, minute = (sod % 3600) / 60, second = sod % 60;
  // Civil-from-days, in unsigned arithmetic.
  const std::uint64_t z = days + 719468;
  // The shift makes days count from March 1 of year 0, which puts each leap day at the end of a
  // year; an era is 400 years, or 146097 days.
  const std::uint64_t era = z / 146097;
  const std::uint64_t doe = z - era * 146097;
  const std::uint64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::uint64_t year = yoe + era * 400;
  const std::uint64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // mp counts months from March: 0 is March, while 10 and 11 are January and February, which
  // belong to the next calendar year.
  const std::uint64_t mp = (5 * doy + 2) / 153;
  const std::uint64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::uint64_t month = mp < 10 ? mp + 3 : mp - 9;
  // Example: 0 seconds gives z 719468, era 4, doe 135080, yoe 369, doy 306 and mp 10, hence month
  // 1, day 1, and year 1969 raised to 1970.
  if (month <= 2) ++year;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04llu-%02llu-%02lluT%02llu:%02llu:%02lluZ", static_cast<unsigned long long>(year),
                static_cast<unsigned long long>(month), static_cast<unsigned long long>(day),
                static_cast<unsigned long long>(hour), static_cast<unsigned long long>(minute),
                static_cast<unsigned long long>(second));
  return buf;
}

std::string now_iso8601() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  return format_timestamp(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

asio::awaitable<Result<ordered_json>> agent_start(App app, StartArgs args) {
  auto shared = shared_runtime(app);
  if (!shared) co_return fail(shared.error());
  // The lock spans the check, the launch, the early-exit window and the start message, so no other
  // command sees a half-registered agent.
  auto lock = co_await (*shared)->mutex.lock();
  AgentRuntime& rt = (*shared)->runtime;

  // A live agent makes start a successful no-op; an ended one, or a try_wait error, is cleared and
  // replaced.
  if (rt.child) {
    auto ended = rt.child->try_wait();
    if (ended && !*ended) co_return ordered_json(nullptr);
    clear(rt);
  }

  auto dir = prepare_sessions_dir(app);
  if (!dir) co_return fail(dir.error());
  const std::string log_path = prepare_log_path(app);

  auto spawned = co_await spawn_sidecar(app);
  if (!spawned) co_return fail(spawned.error());
  auto tail = start_sidecar_readers(app, spawned->child, log_path);

  // The window ends early at the agent's end; an end after it is the end watch's to report.
  {
    using namespace asio::experimental::awaitable_operators;
    asio::steady_timer timer(co_await asio::this_coro::executor, early_exit_wait);
    // Without an exit notice, the full 250 ms timer runs.
    if (auto notice = spawned->child.exit_notice())
      co_await (notice->async_wait(asio::posix::stream_descriptor::wait_read, asio::as_tuple(asio::use_awaitable)) ||
                timer.async_wait(asio::as_tuple(asio::use_awaitable)));
    else
      co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
  }

  auto ended = spawned->child.try_wait();
  // An agent that has already ended was never registered, so its end comes back as this call's
  // failure rather than as an event.
  if (ended && *ended) {
    const ExitStatus& st = **ended;
    // Gives "Some(1)" for exit code 1, and "None" for an end without a code.
    std::string code = st.code ? "Some(" + std::to_string(*st.code) + ")" : "None";
    // Its last error lines are in the log only once the reader has taken them all.
    co_await wait_for_error_output(*tail);
    co_return fail("sidecar exited immediately (code " + code + "). log: " + to_valid_utf8(log_path) + "\n" +
                   sidecar_log_tail(log_path));
  }

  rt.started_at = now_iso8601();
  register_agent(rt, app, std::move(*spawned), std::move(tail));
  auto sent = co_await send_to_sidecar(rt.stdin, start_message(args, *dir));
  lock.release();
  if (!sent) co_return fail(sent.error());
  co_return ordered_json(nullptr);
}

asio::awaitable<Result<ordered_json>> agent_pause(App app) {
  auto shared = shared_runtime(app);
  if (!shared) co_return ordered_json(nullptr);
  auto lock = co_await (*shared)->mutex.lock();
  AgentRuntime& rt = (*shared)->runtime;
  if (rt.stdin) {
    // The write's result is ignored: a registered child is killed next whatever the write did.
    auto written = co_await write_raw_to_sidecar(rt.stdin, pause_line, pause_write_limit);
    (void)written;
  }
  if (rt.child) {
    // The record is emptied before the kill, so watch_agent_end finds no child and stays silent
    // about this intended stop.
    ChildProcess child = std::move(*rt.child);
    rt.child.reset();
    if (child.kill()) {
      auto gone = co_await child.wait();
      (void)gone;
    }
  }
  rt.stdin.reset();
  rt.started_at.reset();
  co_return ordered_json(nullptr);
}

namespace {
// A null record is idle; a running record without started_at reports the current time.
ordered_json status_of(const AgentRuntime* rt) {
  ordered_json reply = ordered_json::object();
  if (!rt || !rt->child) {
    reply["state"] = "idle";
  } else {
    reply["state"] = "running";
    reply["started_at"] = rt->started_at ? *rt->started_at : now_iso8601();
  }
  return reply;
}
}  // namespace

asio::awaitable<Result<ordered_json>> agent_status(App app) {
  auto shared = shared_runtime(app);
  if (!shared) co_return status_of(nullptr);
  auto lock = co_await (*shared)->mutex.lock();
  co_return status_of(&(*shared)->runtime);
}

std::optional<Result<ordered_json>> agent_status_now(const App& app) {
  auto shared = shared_runtime(app);
  if (!shared) return status_of(nullptr);
  // try_lock never suspends; a lock held by another command gives nullopt, meaning no answer is
  // available now.
  AsyncLock lock = (*shared)->mutex.try_lock();
  if (!lock.owns()) return std::nullopt;
  return status_of(&(*shared)->runtime);
}

// send_with_agent adds storageDir to the message and launches an agent first if none is
// registered.
asio::awaitable<Result<ordered_json>> agent_connect(App app, ConnectArgs args) {
  json message = json::object();
  message["kind"] = "connect";
  message["platform"] = args.platform;
  co_return co_await send_with_agent(std::move(app), std::move(message));
}

asio::awaitable<Result<ordered_json>> agent_auth_start(App app, AuthStartArgs args) {
  json message = json::object();
  message["kind"] = "auth_start";
  message["platforms"] = args.platforms;
  co_return co_await send_with_agent(std::move(app), std::move(message));
}

}  // namespace tolvo
