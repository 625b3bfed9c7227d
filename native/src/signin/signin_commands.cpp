#include "signin/signin_commands.h"

#include "agent/sessions_dir.h"
#include "signin/cookie_export.h"
#include "signin/job_sites.h"
#include "signin/sign_in_window.h"
#include "signin/storage_state.h"

namespace tolvo {

asio::awaitable<Result<ordered_json>> auth_open_window(App app, AuthOpenArgs args) {
  co_return co_await open_sign_in_window(std::move(app), job_sites(), std::move(args.platform));
}

asio::awaitable<Result<ordered_json>> auth_export_cookies(App app, AuthExportArgs args) {
  auto dir = sessions_dir(app);
  if (!dir) co_return fail(dir.error());
  if (auto made = create_private_directories(*dir); !made) co_return fail(made.error());
  // The export waits for the main thread: on the blocking pool, not a task worker.
  auto path = co_await app.runtime().run_blocking([app, key = std::move(args.platform), dir = *dir] {
    return std::optional<Result<std::string>>(export_cookies(app, job_sites(), key, dir));
  });
  if (!*path) co_return fail(path->error());
  co_return ordered_json(path->value());
}

}  // namespace tolvo
