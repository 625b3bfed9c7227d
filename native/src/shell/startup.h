// Program entry and start-up: prepares the standard streams and SIGPIPE, then assembles
// the application and hands the main thread to the event loop.
#pragma once

namespace tolvo {

// Opens a closed standard input, output or error on /dev/null and ignores SIGPIPE, so
// writing to an agent that has gone fails with an error instead of ending the client.
void prepare_process();

// Builds and runs the application; does not return while it runs.
int run();

// prepare_process, then run.
int entry_point();

}  // namespace tolvo
