// Program entry and start-up: prepares the standard streams and SIGPIPE, then assembles
// the application and hands the main thread to the event loop.
#pragma once

#include <memory>

namespace tolvo {

class AppBuilder;
struct SharedAgentRuntime;

// The program's five facilities and its agent runtime as shared state: what every
// assembly of the application has (the program, its GUI tests, its benchmarks).
void add_app_parts(AppBuilder& builder, std::shared_ptr<SharedAgentRuntime> agent);

// Opens a closed standard input, output or error on /dev/null and ignores SIGPIPE, so
// writing to an agent that has gone fails with an error instead of ending the client.
void prepare_process();

// Builds and runs the application; does not return while it runs.
int run();

// prepare_process, then run.
int entry_point();

}  // namespace tolvo
