// Child processes with piped standard streams, for the agent bridge.
// (The agent bridge fills in the process layer; the start-up only needs the types.)
#pragma once

namespace tolvo {

class ChildProcess {};
class PipeWriter {};

}  // namespace tolvo
