// The agent commands of the command table: start, pause, status, connect, sign-in.
// They alone touch AgentRuntime, always under its lock; every agent they launch gets
// both output readers at once. Also here: the log file's place and the timestamp text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "framework/app.h"
#include "shell/args.h"

namespace tolvo {

asio::awaitable<Result<ordered_json>> agent_start(App app, StartArgs args);
asio::awaitable<Result<ordered_json>> agent_pause(App app);
asio::awaitable<Result<ordered_json>> agent_status(App app);
// The same answer at once, without waiting: none while another command holds the agent's record.
std::optional<Result<ordered_json>> agent_status_now(const App& app);
asio::awaitable<Result<ordered_json>> agent_connect(App app, ConnectArgs args);
asio::awaitable<Result<ordered_json>> agent_auth_start(App app, AuthStartArgs args);

// The start message for the agent, defaults put in.
json start_message(const StartArgs& args, const std::string& storage_dir);

// sidecar.log in the first folder that can be named: logs, data, temporary.
std::string sidecar_log_path(const Result<std::string>& log_dir, const Result<std::string>& data_dir);
// The last 8 lines of the log joined by "\n", or "(no log)" when it cannot be read as text.
std::string sidecar_log_tail(const std::string& path);

// UTC timestamp text of whole seconds since the epoch ("2024-03-01T09:05:07Z");
// a time before the epoch counts as the epoch.
std::string format_timestamp(std::int64_t seconds);
std::string now_iso8601();

}  // namespace tolvo
