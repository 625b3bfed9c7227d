// Agent standard output to page events, end to end: a Node.js agent prints numbered
// lines, the bridge relays them as "agent://event" into the real web view, and the page
// counts them and checks their order. The agent is launched and answers once before the
// clock starts, so the figure is the delivery, not Node's start. The same payloads are
// then sent with one raw WebKit evaluation each, for comparison, and the same agent is
// drained by a bare reader (plain reads, no parsing), which is the agent's own pace.
// Prints one JSON object; asserts nothing.
// Run inside a display: scripts/with_display.sh build/bench/native/agent_events/agent_events_bench
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "agent/sidecar_launcher.h"

#include "framework/builder.h"
#include "framework/testing.h"
#include "shell/startup.h"

namespace {

using tolvo::json;

struct Outcome {
  double ms = 0;
  long count = 0, bad = 0;
  double bytes = 0;
  double first_ms = 0;   // until the first line arrived
  double launch_ms = 0;  // the agent's launch and first answer, before the clock starts
};

Outcome read_outcome(const std::string& text) {
  auto j = json::parse(text, nullptr, false);
  Outcome o;
  if (j.is_discarded() || !j.is_object()) return o;
  o.ms = j["ms"].get<double>();
  o.count = j["count"].get<long>();
  o.bad = j["bad"].get<long>();
  o.bytes = j["bytes"].get<double>();
  o.first_ms = j["first"].get<double>();
  return o;
}

std::string eval(const std::string& body) {
  auto r = tolvo::testing::eval_in_window("main", body, 600000);
  if (!r) {
    std::fprintf(stdout, "script failed: %s\n", r.error().c_str());
    return "null";
  }
  return *r;
}

const char* kCollect =
    "const b = window.bench;"
    "return { ms: b.t1 - b.t0, count: b.count, bad: b.bad, bytes: b.bytes, first: b.tFirst - b.t0 };";

std::string lines_spec(long count, long bytes) {
  return "lines:" + std::to_string(count) + ":" + std::to_string(bytes);
}

// Asks the agent (launching it when none runs) for `count` lines of `bytes` bytes.
std::string connect_and_wait(long count, long bytes) {
  return eval("const done = window.benchReset(" + std::to_string(count) +
              "); await window.tolvo.invoke('agent_connect', { args: { platform: " +
              json(lines_spec(count, bytes)).dump() + " } }); await done; " + kCollect);
}

// Through the agent: the first connect launches it and gets one line, the timed one
// asks the running agent for `count` lines.
Outcome through_agent(long count, long bytes) {
  Outcome launch = read_outcome(connect_and_wait(1, bytes));
  Outcome o = read_outcome(connect_and_wait(count, bytes));
  o.launch_ms = launch.ms;
  eval("await window.tolvo.invoke('agent_pause', {}); return null;");
  return o;
}

double now_ms() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The same agent drained by a bare reader: plain 64 KiB reads into one buffer, line
// breaks counted. Launched and answered once before the clock starts, as above.
Outcome bare_reader(const std::string& resource_dir, long count, long bytes) {
  auto launch = tolvo::locate_sidecar(resource_dir, tolvo::SidecarLookup::from_environment());
  if (!launch) return {};
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    if (chdir(launch->working_dir.c_str()) != 0) _exit(126);
    std::vector<char*> argv{const_cast<char*>(launch->program.c_str())};
    for (auto& a : launch->arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  std::vector<char> buf(65536);
  auto ask_and_drain = [&](long n, Outcome& o) {
    std::string line = json{{"kind", "connect"}, {"platform", lines_spec(n, bytes)}}.dump() + "\n";
    double t0 = now_ms();
    if (write(in[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) return;
    while (o.count < n) {
      ssize_t r = read(out[0], buf.data(), buf.size());
      if (r <= 0) return;
      o.bytes += static_cast<double>(r);
      for (const char* p = buf.data(); (p = static_cast<const char*>(memchr(p, '\n', buf.data() + r - p))); ++p)
        if (o.count++ == 0) o.first_ms = now_ms() - t0;
    }
    o.ms = now_ms() - t0;
  };
  Outcome first, o;
  ask_and_drain(1, first);
  ask_and_drain(count, o);
  o.launch_ms = first.ms;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(in[1]);
  close(out[0]);
  return o;
}

// Raw: one webkit_web_view_evaluate_javascript per payload, queued on the main thread;
// the scripts are written before the clock starts, as the agent's lines are.
Outcome raw_evaluate(long count, long bytes) {
  std::string pad(static_cast<std::size_t>(bytes > 40 ? bytes - 40 : 0), 'x');
  std::vector<std::string> scripts;
  scripts.reserve(static_cast<std::size_t>(count));
  for (long n = 0; n < count; ++n)
    scripts.push_back("window.rawEvent(" + json{{"type", "info"}, {"n", n}, {"pad", pad}}.dump() + ");");
  eval("window.rawDone = window.benchReset(" + std::to_string(count) + "); return null;");
  auto r = tolvo::testing::evaluate_each(
      "main", count, [&scripts](long n) { return std::move(scripts[static_cast<std::size_t>(n)]); });
  if (!r) return {};
  return read_outcome(eval(std::string("await window.rawDone; ") + kCollect));
}

json report(long expected, const Outcome& agent, const Outcome& raw, const Outcome& bare) {
  double secs = agent.ms / 1000.0, raw_secs = raw.ms / 1000.0, bare_secs = bare.ms / 1000.0;
  return {{"lines", expected},
          {"arrived", agent.count},
          {"in_order", agent.count == expected && agent.bad == 0},
          {"lines_per_s", agent.count / secs},
          {"mb_per_s", agent.bytes / secs / 1e6},
          {"first_ms", agent.first_ms},
          {"launch_ms", agent.launch_ms},
          {"raw_lines_per_s", raw.count / raw_secs},
          {"raw_mb_per_s", raw.bytes / raw_secs / 1e6},
          {"raw_first_ms", raw.first_ms},
          {"raw_in_order", raw.count == expected && raw.bad == 0},
          {"bare_lines_per_s", bare_secs > 0 ? bare.count / bare_secs : 0},
          {"bare_first_ms", bare.first_ms},
          {"bare_launch_ms", bare.launch_ms}};
}

}  // namespace

int main(int argc, char** argv) {
  long small = argc > 1 ? std::atol(argv[1]) : 100000;
  long big = argc > 2 ? std::atol(argv[2]) : 64;
  char tmpl[] = "/tmp/tolvo-bench-XXXXXX";
  if (!mkdtemp(tmpl)) return 2;
  setenv("HOME", tmpl, 1);
  setenv("XDG_DATA_HOME", (std::string(tmpl) + "/.local/share").c_str(), 1);
  setenv("TOLVO_NON_UNIQUE", "1", 1);
  tolvo::prepare_process();
  std::thread runner;
  tolvo::AppOptions options;
  options.on_ready = [&](const tolvo::App& app) {
    auto dir = app.resource_dir();
    std::string resources = dir ? *dir : "";
    runner = std::thread([small, big, resources] {
      for (int i = 0; i < 300; ++i) {
        auto r = tolvo::testing::eval_in_window("main", "return typeof window.benchReset;", 2000);
        if (r && *r == "\"function\"") break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      json out;
      Outcome a = through_agent(small, 60);
      Outcome r = raw_evaluate(small, 60);
      out["small"] = report(small, a, r, bare_reader(resources, small, 60));
      out["small"]["bytes_per_line"] = 60;
      a = through_agent(big, 1 << 20);
      r = raw_evaluate(big, 1 << 20);
      out["big"] = report(big, a, r, bare_reader(resources, big, 1 << 20));
      out["big"]["bytes_per_line"] = 1 << 20;
      std::printf("%s\n", out.dump().c_str());
      std::fflush(stdout);
      tolvo::testing::quit();
    });
  };
  tolvo::run_event_loop(tolvo::build_app(std::move(options)));
  if (runner.joinable()) runner.join();
  return 0;
}
