#include "signin/signin_commands.h"

namespace tolvo {

asio::awaitable<Result<ordered_json>> auth_open_window(App, AuthOpenArgs) {
  co_return fail("command auth_open_window is not available yet");
}

asio::awaitable<Result<ordered_json>> auth_export_cookies(App, AuthExportArgs) {
  co_return fail("command auth_export_cookies is not available yet");
}

}  // namespace tolvo
