// The sessions directory: where sign-in writes storage-state files and which the agent
// receives as storageDir. Callers create it (with its parents) before use.
#pragma once

#include <string>

#include "framework/app.h"

namespace tolvo {

// The application data directory joined with "sessions", or the platform's error text.
Result<std::string> sessions_dir(const App& app);

}  // namespace tolvo
