// The command that looks for a local model server and lists its models.
#pragma once

#include "framework/app.h"
#include "shell/args.h"

namespace tolvo {

asio::awaitable<Result<ordered_json>> probe_local_models(App app, ProbeArgs args);

}  // namespace tolvo
