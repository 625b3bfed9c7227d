/*
 * Routes each recognised command either to an immediate answer or to a task on the pool.
 * invoke_dispatch looks the name up in command_table. An entry with a `now` function may answer
 * synchronously; otherwise the call is moved into a spawned task. The task yields to the pool,
 * awaits the test gate if one is set, reads the argument record, runs the command and resolves or
 * rejects the call.
 */
#include "shell/commands.h"

#include <memory>
#include <mutex>
#include <string_view>

#include "agent/agent_commands.h"
#include "probe/probe_command.h"
#include "shell/args.h"
#include "signin/signin_commands.h"

namespace tolvo {

namespace {

// Guards only the pointer. Readers copy the shared_ptr under the lock, so replacing the gate
// cannot destroy a closure that a task is still awaiting.
std::mutex gate_mutex;
std::shared_ptr<const CommandGate> gate;

std::shared_ptr<const CommandGate> current_gate() {
  std::lock_guard g(gate_mutex);
  return gate;
}

void answer(Invoke& call, const Result<ordered_json>& result) {
  if (result)
    call.resolve(*result);
  else
    call.reject(result.error());
}

asio::awaitable<void> enter_task(const Invoke& call) {
  // Start on a fresh turn of the pool, never inline on the dispatching thread.
  co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
  // Held by the task frame while awaited: the closure must outlive its coroutine.
  if (auto held = current_gate()) co_await (*held)(call);
}

template <class Record, asio::awaitable<Result<ordered_json>> (*Command)(App, Record)>
asio::awaitable<void> run_with_record(App app, Invoke call) {
  // If reading the record fails, the call is rejected with read_args' full text and the command
  // never runs.
  co_await enter_task(call);
  auto args = read_args<Record>(call.command(), call.payload());
  if (!args) {
    call.reject(args.error());
    co_return;
  }
  answer(call, co_await Command(std::move(app), std::move(*args)));
}

template <asio::awaitable<Result<ordered_json>> (*Command)(App)>
asio::awaitable<void> run_plain(App app, Invoke call) {
  co_await enter_task(call);
  answer(call, co_await Command(std::move(app)));
}

struct CommandEntry {
  std::string_view name;
  asio::awaitable<void> (*task)(App, Invoke);
  // For a command that only reads shared state: its answer at once, none when it must wait.
  std::optional<Result<ordered_json>> (*now)(const App&) = nullptr;
};

constexpr CommandEntry command_table[] = {
    {"agent_start", run_with_record<StartArgs, agent_start>},
    {"agent_pause", run_plain<agent_pause>},
    {"agent_status", run_plain<agent_status>, agent_status_now},
    {"agent_connect", run_with_record<ConnectArgs, agent_connect>},
    {"agent_auth_start", run_with_record<AuthStartArgs, agent_auth_start>},
    {"auth_open_window", run_with_record<AuthOpenArgs, auth_open_window>},
    {"auth_export_cookies", run_with_record<AuthExportArgs, auth_export_cookies>},
    {"probe_local_models", run_with_record<ProbeArgs, probe_local_models>},
};

const CommandEntry* find_command(std::string_view name) {
  for (const auto& entry : command_table) {
    if (entry.name.size() == name.size() && entry.name == name) return &entry;
  }
  return nullptr;
}

}  // namespace

bool invoke_dispatch(const App& app, Invoke& call) {
  const CommandEntry* entry = find_command(call.command());
  if (!entry) return false;
  // The immediate path is skipped whenever a gate is set, so a held test call is not overtaken.
  // When `now` returns none, the command falls through to the task.
  if (entry->now && call.may_answer_at_once() && !current_gate()) {
    if (auto result = entry->now(app)) {
      answer(call, *result);
      return true;
    }
  }
  // The call is moved into the task here, so `call` must not be touched after spawning.
  app.spawn(entry->task(app, std::move(call)), std::string(entry->name));
  return true;
}

void set_command_gate_for_tests(CommandGate g) {
  std::lock_guard lock(gate_mutex);
  // An empty function clears the gate.
  gate = g ? std::make_shared<const CommandGate>(std::move(g)) : nullptr;
}

}  // namespace tolvo
