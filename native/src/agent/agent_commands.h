// The agent commands of the command table: start, pause, status, connect, sign-in.
#pragma once

#include "framework/app.h"
#include "shell/args.h"

namespace tolvo {

asio::awaitable<Result<ordered_json>> agent_start(App app, StartArgs args);
asio::awaitable<Result<ordered_json>> agent_pause(App app);
asio::awaitable<Result<ordered_json>> agent_status(App app);
asio::awaitable<Result<ordered_json>> agent_connect(App app, ConnectArgs args);
asio::awaitable<Result<ordered_json>> agent_auth_start(App app, AuthStartArgs args);

}  // namespace tolvo
