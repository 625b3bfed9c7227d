// The sign-in commands of the command table: open a job site's sign-in window, export
// its cookies into a storage-state file.
#pragma once

#include "framework/app.h"
#include "shell/args.h"

namespace tolvo {

asio::awaitable<Result<ordered_json>> auth_open_window(App app, AuthOpenArgs args);
asio::awaitable<Result<ordered_json>> auth_export_cookies(App app, AuthExportArgs args);

}  // namespace tolvo
