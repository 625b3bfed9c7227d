/*
 * Adapts the two sign-in commands to the process's job-site table. Opening a window passes
 * straight through, while exporting first resolves and creates the sessions directory and returns
 * the written path as a JSON string.
 */
#include "signin/signin_commands.h"

#include "agent/sessions_dir.h"
#include "signin/cookie_export.h"
#include "signin/job_sites.h"
#include "signin/sign_in_window.h"
#include "signin/storage_state.h"

namespace tolvo {

asio::awaitable<Result<ordered_json>> auth_open_window(App app, AuthOpenArgs args) {
  std::string key = std::move(args.platform);
  auto r = co_await open_sign_in_window(std::move(app), job_sites(), std::move(key));
  co_return r;
}

asio::awaitable<Result<ordered_json>> auth_export_cookies(App app, AuthExportArgs args) {
  auto dir = sessions_dir(app);
  if (!dir) co_return fail(dir.error());
  // A directory failure returns its text before any cookie is read.
  if (auto made = create_private_directories(*dir); !made) co_return fail(made.error());
  auto task = export_cookies(app, job_sites(), args.platform, *dir);  // named: g++ 12 and temporaries
  auto path = co_await std::move(task);
  if (!path) co_return fail(path.error());
  co_return ordered_json(*path);
}

}  // namespace tolvo
