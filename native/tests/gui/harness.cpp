#include "harness.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

#include "config/app_context.h"
#include "framework/builder.h"
#include "framework/testing.h"
#include "shell/agent_runtime.h"
#include "shell/commands.h"
#include "shell/setup.h"
#include "shell/startup.h"

namespace gui {
namespace {
std::optional<tolvo::App> g_app;
std::atomic<int> g_calls{0};
std::string g_home;
}  // namespace

const tolvo::App& app() { return *g_app; }
std::atomic<int>& command_calls() { return g_calls; }
const std::string& home() { return g_home; }

std::string eval(const std::string& label, const std::string& body) {
  auto r = tolvo::testing::eval_in_window(label, body);
  if (!r) {
    ADD_FAILURE() << "script in " << label << " failed: " << r.error();
    return "null";
  }
  return *r;
}

tolvo::json eval_json(const std::string& label, const std::string& body) {
  return tolvo::json::parse(eval(label, body), nullptr, false);
}

bool wait_until(const std::function<bool()>& pred, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return pred();
}

void load(const std::string& label, const std::string& path) {
  auto marker = std::to_string(::getpid()) + "-" + std::to_string(std::rand());
  eval(label, "location.href = " + tolvo::json(path).dump() + "; return null;");
  bool ok = wait_until([&] {
    auto u = tolvo::testing::window_uri(label);
    if (!u || u->find(path) == std::string::npos) return false;
    auto r = tolvo::testing::eval_in_window(label, "return document.readyState;", 2000);
    return r && *r == "\"complete\"";
  });
  ASSERT_TRUE(ok) << "page " << path << " did not load in " << label;
}

}  // namespace gui

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  char tmpl[] = "/tmp/tolvo-gui-XXXXXX";
  if (!mkdtemp(tmpl)) return 2;
  gui::g_home = tmpl;
  setenv("HOME", tmpl, 1);
  setenv("XDG_DATA_HOME", (gui::g_home + "/.local/share").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (gui::g_home + "/.config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (gui::g_home + "/.cache").c_str(), 1);
  // Registered on the session bus like the real program, so that a second start of
  // the program (deep-link tests) reaches this instance.
  unsetenv("TOLVO_NON_UNIQUE");

  tolvo::prepare_process();
  tolvo::AppBuilder builder;
  tolvo::add_app_parts(builder, std::make_shared<tolvo::SharedAgentRuntime>());
  builder.invoke_handler([](const tolvo::App& a, tolvo::Invoke& call) {
    ++gui::g_calls;
    return tolvo::invoke_dispatch(a, call);
  });
  int rc = 1;
  std::thread tests;
  builder.setup([&](const tolvo::App& a) {
    tolvo::setup_app(a);
    gui::g_app = a;
    tests = std::thread([&] {
      bool loaded = gui::wait_until([] {
        // The window shows about:blank, already complete, before the app's page.
        auto r = tolvo::testing::eval_in_window(
            "main", "return location.protocol === 'app:' && window.tolvo ? document.readyState : 'loading';", 2000);
        return r && *r == "\"complete\"";
      }, std::chrono::seconds(30));
      if (!loaded) {
        std::fprintf(stderr, "the main window's page never loaded\n");
      } else {
        rc = RUN_ALL_TESTS();
      }
      tolvo::testing::quit();
    });
  });
  auto context = tolvo::create_context_on_thread(8 * 1024 * 1024, "generated-context", tolvo::generate_context);
  if (!context) tolvo::fatal_stop(context.error());
  // The sandboxed test frame has an opaque origin, which 'self' does not match; the
  // scheme source lets its script run. Inline and foreign scripts stay blocked.
  context->csp += "; script-src 'self' app:";
  auto built = builder.build(std::move(*context));
  if (!built) tolvo::fatal_stop(built.error());
  tolvo::run_event_loop(*built, [](const std::string&) {});
  if (tests.joinable()) tests.join();
  // As the program does: end without tearing down what worker threads may still use.
  std::fflush(nullptr);
  std::_Exit(rc);
}
