#include "probe/probe_command.h"

namespace tolvo {

asio::awaitable<Result<ordered_json>> probe_local_models(App, ProbeArgs) {
  co_return fail("command probe_local_models is not available yet");
}

}  // namespace tolvo
