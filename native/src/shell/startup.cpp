/*
 * Starts the process. prepare_process makes sure descriptors 0–2 are open, ignores SIGPIPE and
 * sets the private file mask. build_app loads the job sites, assembles the facilities, the shared
 * agent runtime, the command handler and the setup hook, then creates the context on its own
 * thread, and any failure stops the process fatally. run drives the event loop and exits directly.
 */
#include "shell/startup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "config/app_context.h"
#include "framework/builder.h"
#include "shell/agent_runtime.h"
#include "shell/commands.h"
#include "shell/setup.h"
#include "shell/sign_out.h"
#include "signin/job_sites.h"
#include "support/private_files.h"

namespace tolvo {

void prepare_process() {
  for (int fd = 0; fd <= 2; ++fd) {
    // A descriptor counts as closed only when fcntl fails with EBADF. The lowest free descriptor
    // is then opened on /dev/null, which usually lands on fd itself; if not, it is duplicated onto
    // fd.
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int n = ::open("/dev/null", O_RDWR);
    if (n >= 0 && n != fd) {
      ::dup2(n, fd);
      ::close(n);
    }
  }
  // Writing to a pipe or socket whose reader has gone then returns an error instead of killing the
  // process.
  std::signal(SIGPIPE, SIG_IGN);
  use_private_file_mask();
}

std::shared_ptr<Built> build_app(AppOptions options) {
  load_job_sites();
  AppBuilder builder;
  builder.add_plugin(shell_facility())
      .add_plugin(dialog_facility())
      .add_plugin(fs_facility())
      .add_plugin(os_facility())
      .add_plugin(deep_link_facility())
      .add_plugin(sessions_facility());
  builder.register_shared_state(std::make_shared<SharedAgentRuntime>());
  // Callers such as tests may supply their own handler; otherwise calls go to invoke_dispatch.
  builder.invoke_handler(options.commands ? std::move(options.commands) : CommandHandler(invoke_dispatch));
  builder.setup([on_ready = std::move(options.on_ready)](const App& app) {
    setup_app(app);
    if (on_ready) on_ready(app);
  });
  auto context = create_context_on_thread(8 * 1024 * 1024, "generated-context", generate_context);
  if (!context) fatal_stop(context.error());
  if (options.adjust_context) options.adjust_context(*context);
  auto app = builder.build(std::move(*context));
  if (!app) fatal_stop("error while running tolvo application: " + app.error());
  return *app;
}

int run() {
  int rc = run_event_loop(build_app({}));
  // The loop has ended: the process ends here, without tearing down what worker
  // threads (an agent reader, a cookie export) may still be using.
  std::fflush(nullptr);
  // _Exit skips static destructors and atexit handlers, so buffers are flushed just before it.
  std::_Exit(rc);
}

int entry_point() {
  prepare_process();
  return run();
}

}  // namespace tolvo
