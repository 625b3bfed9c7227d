// The logout's native half, the facility operation "plugin:sessions|clear": it stops
// the agent, closes the sign-in windows, removes every job site's storage-state file
// and the agent's memory from the sessions directory, and has WebKit forget the
// sign-in windows' cookies and site data. It takes no argument, so nothing the page
// sends names a file.
#pragma once

#include <string_view>

#include "framework/builder.h"

namespace tolvo {

Facility sessions_facility();

// The files of the sessions directory that belong to the person who signed in: the
// storage-state files "auth-{key}.json", the agent's "agent-state.json", and what
// their writers leave beside them (temporary files, a broken state moved aside).
bool belongs_to_sign_in(std::string_view file_name);

// The whole clearing; an error text names what could not be removed.
asio::awaitable<Result<void>> clear_sessions(App app);

}  // namespace tolvo
