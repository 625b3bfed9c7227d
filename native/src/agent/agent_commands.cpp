#include "agent/agent_commands.h"

namespace tolvo {

asio::awaitable<Result<ordered_json>> agent_start(App, StartArgs) {
  co_return fail("command agent_start is not available yet");
}

asio::awaitable<Result<ordered_json>> agent_pause(App) {
  co_return fail("command agent_pause is not available yet");
}

asio::awaitable<Result<ordered_json>> agent_status(App) {
  co_return fail("command agent_status is not available yet");
}

asio::awaitable<Result<ordered_json>> agent_connect(App, ConnectArgs) {
  co_return fail("command agent_connect is not available yet");
}

asio::awaitable<Result<ordered_json>> agent_auth_start(App, AuthStartArgs) {
  co_return fail("command agent_auth_start is not available yet");
}

}  // namespace tolvo
