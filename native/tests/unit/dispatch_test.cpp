/*
 * Checks that invoke_dispatch claims only the exact command names it knows, leaving every other
 * call untouched for the framework, and that each claimed call is answered on a worker of the
 * app's run time rather than on the calling thread. make_call wraps a command and payload into an
 * Invoke whose answer callback fills a promise with the result and with where it ran, and the
 * tests then block on that future. The last test installs a command gate that holds one call on
 * its worker. This shows that two calls of the same command run at the same time and may answer
 * out of order.
 */
#include "shell/agent_runtime.h"
#include "shell/commands.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "support/json.h"
#include "unit/fake_backend.h"

namespace tolvo {
namespace {

// What the answer callback saw: the ok flag, the body, whether it ran on the run time's executor,
// and on which thread.
struct Answer {
  bool ok = false;
  std::string body;
  bool on_worker = false;
  std::thread::id thread;
};

// A page call as the framework makes it; the future gets the one answer.
struct Call {
  Invoke invoke;
  std::future<Answer> answer;
};

// The promise is shared because the callback is stored inside the Invoke while its future travels
// in Call; a second answer would make set_value throw. The run time is captured by reference, so
// the App must outlive the call's answer.
Call make_call(const App& app, std::string command, std::optional<json> payload) {
  auto promise = std::make_shared<std::promise<Answer>>();
  Call call{Invoke(std::move(command), std::move(payload), "main",
                   [promise, &rt = app.runtime()](bool ok, std::string body) {
                     promise->set_value(Answer{ok, std::move(body), rt.io().get_executor().running_in_this_thread(),
                                               std::this_thread::get_id()});
                   }),
            promise->get_future()};
  return call;
}

// A null text stands for no JSON payload at all, which the dispatch cases use for a bytes payload;
// text that fails to parse fails the test and also gives no payload.
std::optional<json> payload_of(const char* text) {
  if (!text) return std::nullopt;
  auto parsed = parse_json(text);
  EXPECT_TRUE(parsed.ok()) << parsed.error();
  return parsed ? std::optional<json>(*parsed) : std::nullopt;
}

TEST(Dispatch, LeavesUnknownNamesToTheFramework) {
  FakeApp fake;
  // Near misses of known names: other case, surrounding spaces, one letter short or long, empty, a
  // framework plugin name, and probe_local_models without its final s; only exact names are
  // claimed.
  const char* names[] = {
      "Agent_Start",       "agent_start ",     " agent_start", "AGENT_STATUS", "agent_star", "agent_startt", "",
      "plugin:shell|open", "probe_local_model"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    Call call = make_call(fake.app, name, json{{"args", {{"platform", "hh"}}}});
    EXPECT_FALSE(invoke_dispatch(fake.app, call.invoke));
    // An unclaimed call stays unanswered and keeps its command and payload unchanged, so the
    // framework can still handle it.
    EXPECT_FALSE(call.invoke.answered());
    EXPECT_EQ(call.invoke.command(), name);
    EXPECT_EQ(call.invoke.payload(), (json{{"args", {{"platform", "hh"}}}}));
  }
  // An embedded NUL is part of the name, not its end.
  Call call = make_call(fake.app, std::string("agent_start\0", 12), json::object());
  EXPECT_FALSE(invoke_dispatch(fake.app, call.invoke));
}

TEST(Dispatch, RunsEachCommandOnAWorkerAfterReadingItsRecord) {
  struct Case {
    const char* command;
    const char* payload;  // null: a bytes payload
    std::string answer;   // empty: any successful answer
  };
  const std::string start_ok = R"({"args":{"apiUrl":"u","resume":null,"profile":{},"platforms":["hh"]}})";
  // An empty answer accepts any success: agent_pause and agent_status take any args, including a
  // bytes payload or null. The other cases check the exact error text, which names the args key
  // and the command. auth_open_window with an unknown platform gets past argument reading and
  // fails in the command itself.
  const Case cases[] = {
      {"agent_start", R"({"args":{"apiUrl":"u","resume":null,"profile":{}}})",
       "invalid args `args` for command `agent_start`: missing field `platforms`"},
      {"agent_start", R"({"args":{"apiUrl":"u","resume":null,"profile":{},"platforms":["hh"],"cycleIntervalMs":-1}})",
       "invalid args `args` for command `agent_start`: invalid value: integer `-1`, expected u64"},
      {"agent_pause", nullptr, ""},
      {"agent_pause", R"({"args":"anything"})", ""},
      {"agent_status", R"(null)", ""},
      {"agent_status", R"({"args":{"x":[1,2]}})", ""},
      {"agent_connect", R"({"args":{}})", "invalid args `args` for command `agent_connect`: missing field `platform`"},
      {"agent_connect", R"({"args":["hh","habr"]})",
       "invalid args `args` for command `agent_connect`: invalid length 2, expected fewer elements in array"},
      {"auth_open_window", R"({"args":["nope"]})", "платформа не поддерживается: nope"},
      {"agent_auth_start", R"({"args":[]})",
       "invalid args `args` for command `agent_auth_start`: invalid length 0, expected struct AuthStartArgs with 1 "
       "element"},
      {"auth_open_window", R"({"args":{"platform":null}})",
       "invalid args `args` for command `auth_open_window`: invalid type: null, expected a string"},
      {"auth_export_cookies", nullptr,
       "invalid args `args` for command `auth_export_cookies`: command auth_export_cookies expected a value for key "
       "args but the IPC call used a bytes payload"},
      {"probe_local_models", R"({})",
       "invalid args `args` for command `probe_local_models`: command probe_local_models missing required key args"},
  };
  (void)start_ok;
  FakeApp fake;
  // Registered once, before the loop, so every case dispatches against the same
  // SharedAgentRuntime.
  fake.app.register_state(std::make_shared<SharedAgentRuntime>());
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + (c.payload ? c.payload : "<bytes>"));
    Call call = make_call(fake.app, c.command, payload_of(c.payload));
    // Asserted rather than expected: an unclaimed call is never answered, and the get below would
    // then wait forever.
    ASSERT_TRUE(invoke_dispatch(fake.app, call.invoke));
    Answer got = call.answer.get();
    if (c.answer.empty()) {
      EXPECT_TRUE(got.ok) << got.body;
    } else {
      EXPECT_FALSE(got.ok);
      EXPECT_EQ(got.body, c.answer);
    }
    // The answer must come from a worker of the app's run time, not from the test thread that
    // dispatched the call.
    EXPECT_TRUE(got.on_worker);
    EXPECT_NE(got.thread, std::this_thread::get_id());
  }
}

TEST(Dispatch, CallsOfOneCommandRunTogetherAndMayAnswerOutOfOrder) {
  // The first call is held inside its task until the second one has answered.
  std::promise<void> release;
  // Shared so that the gate can wait on it from a worker thread while the test thread keeps the
  // promise.
  std::shared_future<void> released = release.get_future().share();
  std::mutex m;
  std::vector<std::string> order;
  std::vector<bool> started_on_worker;
  FakeApp fake;
  // Goes first at the end, also on a failed assertion: lets the held call go on and
  // takes the gate away before the run time stops.
  struct Cleanup {
    std::promise<void>& release;
    bool released = false;
    void let_go() {
      // exchange makes the release happen exactly once, whether let_go is called by the test or
      // only by the destructor; a second set_value would throw.
      if (!std::exchange(released, true)) release.set_value();
    }
    ~Cleanup() {
      let_go();
      set_command_gate_for_tests(nullptr);
    }
  } cleanup{release};
  Runtime& rt = fake.app.runtime();
  // The gate runs in each dispatched call's task before the call answers. It notes whether that
  // task is on the run time's executor, under m, because two workers write to the list at once.
  set_command_gate_for_tests([&](const Invoke& call) -> asio::awaitable<void> {
    {
      std::lock_guard g(m);
      started_on_worker.push_back(rt.io().get_executor().running_in_this_thread());
    }
    // Holds its worker thread; the pool has others for the second call.
    if (call.payload() && call.payload()->contains("hold")) released.wait();
    co_return;
  });
  // Blocks for one answer and then notes its name, so order shows which answer the test thread
  // received first.
  auto record = [&](const char* name, std::future<Answer>& f) {
    Answer a = f.get();
    std::lock_guard g(m);
    order.push_back(name);
    return a;
  };

  // Both calls use the same command; only the payload key "hold" decides which one the gate keeps
  // waiting.
  Call first = make_call(fake.app, "auth_export_cookies", json{{"hold", true}, {"args", json::array({"x1"})}});
  Call second = make_call(fake.app, "auth_export_cookies", json{{"args", json::array({"x2"})}});
  ASSERT_TRUE(invoke_dispatch(fake.app, first.invoke));
  ASSERT_TRUE(invoke_dispatch(fake.app, second.invoke));
  // The second answer arrives while the first call is still held, so the two calls ran at the same
  // time on different workers.
  Answer b = record("second", second.answer);
  // A zero-length wait confirms that the first call has not answered yet.
  EXPECT_EQ(first.answer.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  cleanup.let_go();
  Answer a = record("first", first.answer);

  EXPECT_EQ(order, (std::vector<std::string>{"second", "first"}));
  // Both bodies come from the command itself, so once the gate returns, the call still does its
  // normal work.
  EXPECT_EQ(a.body, "unsupported platform: x1");
  EXPECT_EQ(b.body, "unsupported platform: x2");
  EXPECT_EQ(started_on_worker, (std::vector<bool>{true, true}));
}

}  // namespace
}  // namespace tolvo
