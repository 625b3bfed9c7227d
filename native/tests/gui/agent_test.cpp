// The agent bridge from the real page in the real web view: start an agent, receive
// its events, pause it. The agent is a small Node.js program placed where the app
// looks for it, beside this test binary, and run with the machine's Node.js.
#include <gtest/gtest.h>
#include <unistd.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "harness.h"

using tolvo::json;
namespace fs = std::filesystem;

namespace {

// The payload is pasted in as JavaScript source, not JSON, so callers may use single-quoted
// strings and unquoted keys. A resolved call comes back as {"ok": result} and a rejected one as
// {"error": message}, so tests compare both outcomes as plain JSON.
json call(const std::string& cmd, const std::string& payload = "{}") {
  return gui::eval_json("main", "try { return { ok: await window.tolvo.invoke(" + json(cmd).dump() + ", " + payload +
                                    ") }; } catch (e) { return { error: String(e.message) }; }");
}

// Puts the fake agent at sidecar/dist/index.js in the resource folder for one test.
class PlacedAgent {
 public:
  // The folder sits beside the running binary, found through /proc/self/exe. owned_ records
  // whether this object created it, so the destructor never deletes a folder that was there
  // before. The script is copied from the unit tests' fake agents, located relative to this source
  // file's own path, and replaces any index.js already placed.
  PlacedAgent() {
    fs::path exe = fs::read_symlink("/proc/self/exe");
    dir_ = exe.parent_path() / "sidecar";
    owned_ = !fs::exists(dir_);
    fs::create_directories(dir_ / "dist");
    fs::copy_file(fs::path(__FILE__).parent_path().parent_path() / "unit/fake_agents/events.js", dir_ / "dist/index.js",
                  fs::copy_options::overwrite_existing);
  }
  // Errors are swallowed through the error_code: a cleanup failure must not throw from a
  // destructor.
  ~PlacedAgent() {
    std::error_code ec;
    if (owned_)
      fs::remove_all(dir_, ec);
    else
      fs::remove(dir_ / "dist/index.js", ec);
  }
  // A packaged agent binary in the folder makes the test meaningless, since the app would start it
  // instead of the placed script.
  bool usable() const { return !fs::exists(dir_ / "sidecar-mac-arm64"); }

 private:
  fs::path dir_;
  bool owned_ = false;
};

TEST(AgentBridge, StartEventsPauseFromThePage) {
  PlacedAgent agent;
  ASSERT_TRUE(agent.usable()) << "a packaged agent beside the test binary would be started instead";
  // The page is reloaded only when another page is shown, so a test run after this one keeps the
  // same document and listeners.
  if (gui::eval_json("main", "return location.pathname;") != "/index.html") gui::load("main", "/index.html");
  // The unlisten function is kept so the listener can be removed at the end.
  gui::eval("main",
            "window.agentEvents = []; window.stopAgentEvents = await window.tolvo.listen('agent://event',"
            " (e) => window.agentEvents.push(e.payload)); return null;");
  EXPECT_EQ(call("agent_status"), json::parse(R"({"ok":{"state":"idle"}})"));

  // Port 9 on the loopback address is only an address for the arguments; the fake agent emits its
  // events without contacting it.
  auto started = call(
      "agent_start", R"({ args: { apiUrl: 'http://127.0.0.1:9', resume: { rawText: 'résumé' }, profile: { id: 'p_1' },)"
                     R"( platforms: ['hh.ru'], apply: false } })");
  ASSERT_EQ(started, json::parse(R"({"ok":null})"));
  // On timeout, the events received so far are printed.
  ASSERT_TRUE(gui::wait_until([] { return gui::eval_json("main", "return window.agentEvents.length;") == 3; }))
      << gui::eval("main", "return window.agentEvents;");
  auto events = gui::eval_json("main", "return window.agentEvents;");
  // Each scan event carries its index in "found", in arrival order 0, 1, 2.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(events[i], (json{{"found", i}, {"source", "hh.ru"}, {"type", "scan"}}));

  auto running = call("agent_status");
  EXPECT_EQ(running["ok"]["state"], "running");
  EXPECT_TRUE(running["ok"]["started_at"].is_string());
  // Already running: nothing new starts.
  EXPECT_EQ(call("agent_start", R"({ args: { apiUrl: 'x', resume: null, profile: null, platforms: [] } })"),
            json::parse(R"({"ok":null})"));
  // An unchanged status, started_at included, shows the second start neither restarted nor
  // replaced the agent.
  EXPECT_EQ(call("agent_status"), running);

  EXPECT_EQ(call("agent_pause"), json::parse(R"({"ok":null})"));
  EXPECT_EQ(call("agent_status"), json::parse(R"({"ok":{"state":"idle"}})"));
  // Pausing adds no event of its own.
  EXPECT_EQ(gui::eval_json("main", "return window.agentEvents.length;"), 3);
  gui::eval("main", "window.stopAgentEvents(); return null;");
  // The sessions folder and the agent's log, like everything else there, are the user's alone.
  EXPECT_TRUE(fs::exists(*gui::app().app_log_dir() + "/sidecar.log"));
  // not_private lists every folder that is not 0700 and every file that is not 0600, so an empty
  // list means all modes are private.
  EXPECT_EQ(gui::not_private(*gui::app().app_data_dir()), std::vector<std::string>{});
}

// Our child running the placed agent, or -1.
pid_t agent_child() {
  // Only numeric entries are processes. The parent pid is read after the last ')' because the
  // command name in stat may itself contain spaces or parentheses. substr(close + 2) skips ") ",
  // leaving the state and then the ppid.
  for (auto& e : fs::directory_iterator("/proc")) {
    std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(e.path() / "stat"), cmdline(e.path() / "cmdline");
    std::string line, args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    std::getline(stat, line);
    auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state;
    pid_t parent = 0;
    rest >> state >> parent;
    std::error_code ec;
    if (parent == ::getpid() && args.find("dist/index.js") != std::string::npos &&
        fs::read_symlink(e.path() / "cwd", ec).filename() == "sidecar")
      return std::stoi(name);
  }
  // No child of this process runs dist/index.js from a folder named sidecar.
  return -1;
}

TEST(AgentBridge, AKilledAgentIsNoticedAndThePageHearsIt) {
  PlacedAgent agent;
  ASSERT_TRUE(agent.usable());
  if (gui::eval_json("main", "return location.pathname;") != "/index.html") gui::load("main", "/index.html");
  gui::eval("main",
            "window.agentEvents = []; window.stopAgentEvents = await window.tolvo.listen('agent://event',"
            " (e) => window.agentEvents.push(e.payload)); return null;");
  ASSERT_EQ(call("agent_start", R"({ args: { apiUrl: 'http://127.0.0.1:9', resume: null, profile: null,)"
                                R"( platforms: ['hh.ru'] } })"),
            json::parse(R"({"ok":null})"));
  ASSERT_TRUE(gui::wait_until([] { return gui::eval_json("main", "return window.agentEvents.length;") == 3; }));
  pid_t pid = agent_child();
  ASSERT_GT(pid, 0);
  // SIGKILL cannot be caught, so the agent gets no chance to report anything itself.
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  EXPECT_TRUE(gui::wait_until([] { return call("agent_status") == json::parse(R"({"ok":{"state":"idle"}})"); }));
  // kill with signal 0 still succeeds on a zombie, so it fails only once the app has reaped the
  // child.
  EXPECT_NE(::kill(pid, 0), 0) << "the agent was not reaped";
  // The fourth event is the app's own report of the unexpected exit.
  ASSERT_TRUE(gui::wait_until([] { return gui::eval_json("main", "return window.agentEvents.length;") == 4; }));
  auto last = gui::eval_json("main", "return window.agentEvents[3];");
  EXPECT_EQ(last["type"], "error");
  EXPECT_EQ(last["message"], "Агент неожиданно завершился (сигнал 9, SIGKILL).");
  // "log" carries the agent's log text, here the single line "started".
  EXPECT_EQ(last["log"], "started");
  gui::eval("main", "window.stopAgentEvents(); return null;");
}

}  // namespace
