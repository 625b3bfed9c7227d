// The command table: the framework hands every call of an application command to
// invoke_dispatch, which recognises the eight names and runs the command as a task on
// the worker pool. The task reads the argument record, runs the command and answers. A
// command that only reads shared state answers at once instead, when the call allows it
// and the state is free.
#pragma once

#include <functional>

#include "framework/app.h"

namespace tolvo {

// True when the name is one of the eight: the call then belongs to the started task.
// False leaves the call untouched for the framework to reject.
bool invoke_dispatch(const App& app, Invoke& call);

// For tests only: when set, every command task awaits it first, so a test can hold a
// call in flight. Set it while no call is in flight.
using CommandGate = std::function<asio::awaitable<void>(const Invoke&)>;
void set_command_gate_for_tests(CommandGate gate);

}  // namespace tolvo
