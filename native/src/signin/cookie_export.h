// Taking a job site's cookies out of its sign-in window's cookie store into the
// storage-state file "auth-{key}.json". The store answers on the main thread, so the
// export hands it a read request and waits; it must never run on the main thread.
#pragma once

#include <chrono>
#include <string>

#include "framework/app.h"
#include "signin/job_sites.h"

namespace tolvo {

inline constexpr std::chrono::seconds cookie_wait_limit{5};

// The path of the written file, or the failure's text. Blocks the calling thread for at
// most cookie_wait_limit while the store is read.
Result<std::string> export_cookies(const App& app, const JobSiteTable& table, const std::string& key,
                                   const std::string& dir);

}  // namespace tolvo
