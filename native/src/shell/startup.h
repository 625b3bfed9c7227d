// Program entry and start-up: prepares the standard streams and SIGPIPE, then assembles
// the application and hands the main thread to the event loop.
#pragma once

#include <functional>
#include <memory>

#include "framework/app.h"
#include "framework/context.h"

namespace tolvo {

struct Built;

// What the assemblies of the application (the program, its GUI tests, its benchmarks)
// may change; the defaults are the program's.
struct AppOptions {
  CommandHandler commands;                       // the command table when empty
  std::function<void(const App&)> on_ready;      // on the main thread, after the start-up hook
  std::function<void(Context&)> adjust_context;  // the GUI tests' policy and page origin
};

// Reads the start-up settings (a bad job-site file ends the process here), then builds
// the application: its five facilities, the agent runtime as shared state, the command
// table, the start-up hook and the context. A failure to build is a fatal stop.
std::shared_ptr<Built> build_app(AppOptions options);

// Opens a closed standard input, output or error on /dev/null and ignores SIGPIPE, so
// writing to an agent that has gone fails with an error instead of ending the client;
// everything the process creates from then on is private to the user.
void prepare_process();

// Builds and runs the application; does not return while it runs.
int run();

// prepare_process, then run.
int entry_point();

}  // namespace tolvo
