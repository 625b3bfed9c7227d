// Agent standard output to page events, end to end: a Node.js agent prints numbered
// lines, the bridge relays them as "agent://event" into the real web view, and the page
// counts them and checks their order. The same payloads are then sent with one raw
// WebKit evaluation each, for comparison. Prints one JSON object; asserts nothing.
// Run inside a display: scripts/with_display.sh build/bench/native/agent_events/agent_events_bench
#include <stdlib.h>

#include <cstdio>
#include <string>
#include <thread>

#include "framework/builder.h"
#include "framework/testing.h"
#include "shell/startup.h"

namespace {

using tolvo::json;

struct Outcome {
  double ms = 0;
  long count = 0, bad = 0;
  double bytes = 0;
};

Outcome read_outcome(const std::string& text) {
  auto j = json::parse(text, nullptr, false);
  Outcome o;
  if (j.is_discarded() || !j.is_object()) return o;
  o.ms = j["ms"].get<double>();
  o.count = j["count"].get<long>();
  o.bad = j["bad"].get<long>();
  o.bytes = j["bytes"].get<double>();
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
    "const b = window.bench; return { ms: b.t1 - b.t0, count: b.count, bad: b.bad, bytes: b.bytes };";

// Through the agent: connect launches it, it prints `count` lines of `bytes` bytes.
Outcome through_agent(long count, long bytes) {
  std::string spec = "lines:" + std::to_string(count) + ":" + std::to_string(bytes);
  std::string r = eval("const done = window.benchReset(" + std::to_string(count) +
                       "); await window.tolvo.invoke('agent_connect', { args: { platform: " + json(spec).dump() +
                       " } }); await done; " + kCollect);
  eval("await window.tolvo.invoke('agent_pause', {}); return null;");
  return read_outcome(r);
}

// Raw: one webkit_web_view_evaluate_javascript per payload, queued on the main thread.
Outcome raw_evaluate(long count, long bytes) {
  eval("window.rawDone = window.benchReset(" + std::to_string(count) + "); return null;");
  std::string pad(static_cast<std::size_t>(bytes > 40 ? bytes - 40 : 0), 'x');
  auto r = tolvo::testing::evaluate_each("main", count, [&pad](long n) {
    return "window.rawEvent(" + json{{"type", "info"}, {"n", n}, {"pad", pad}}.dump() + ");";
  });
  if (!r) return {};
  return read_outcome(eval(std::string("await window.rawDone; ") + kCollect));
}

json report(long expected, const Outcome& agent, const Outcome& raw) {
  double secs = agent.ms / 1000.0, raw_secs = raw.ms / 1000.0;
  return {{"lines", expected},
          {"arrived", agent.count},
          {"in_order", agent.count == expected && agent.bad == 0},
          {"lines_per_s", agent.count / secs},
          {"mb_per_s", agent.bytes / secs / 1e6},
          {"raw_lines_per_s", raw.count / raw_secs},
          {"raw_mb_per_s", raw.bytes / raw_secs / 1e6},
          {"raw_in_order", raw.count == expected && raw.bad == 0}};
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
  options.on_ready = [&](const tolvo::App&) {
    runner = std::thread([small, big] {
      for (int i = 0; i < 300; ++i) {
        auto r = tolvo::testing::eval_in_window("main", "return typeof window.benchReset;", 2000);
        if (r && *r == "\"function\"") break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      json out;
      Outcome a = through_agent(small, 60);
      Outcome r = raw_evaluate(small, 60);
      out["small"] = report(small, a, r);
      out["small"]["bytes_per_line"] = 60;
      a = through_agent(big, 1 << 20);
      r = raw_evaluate(big, 1 << 20);
      out["big"] = report(big, a, r);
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
