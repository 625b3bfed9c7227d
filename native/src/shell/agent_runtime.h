// AgentRuntime: the record of the agent program the client supervises, the one piece of
// shared native state. It lives for the whole process inside a FIFO asynchronous mutex;
// only the agent commands touch it, and only while they hold the lock.
#pragma once

#include <optional>
#include <string>

#include "support/async_mutex.h"
#include "support/process.h"

namespace tolvo {

struct AgentRuntime {
  std::optional<ChildProcess> child;  // also keeps output pipe ends no reader has taken
  std::optional<PipeWriter> stdin;    // write end of the agent's standard input
  std::optional<std::string> started_at;
};

// The shared holder: one mutex around one record, registered once in the state store.
struct SharedAgentRuntime {
  AsyncMutex mutex;
  AgentRuntime runtime;
};

}  // namespace tolvo
