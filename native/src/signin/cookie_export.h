// Taking a job site's cookies out of its sign-in window's cookie store into the
// storage-state file "auth-{key}.json". The store answers on the main thread; the
// export awaits it for at most cookie_wait_limit.
#pragma once

#include <chrono>
#include <string>

#include "framework/app.h"
#include "signin/job_sites.h"

namespace tolvo {

inline constexpr std::chrono::seconds cookie_wait_limit{5};

// The path of the written file, or the failure's text.
asio::awaitable<Result<std::string>> export_cookies(App app, const JobSiteTable& table, std::string key,
                                                    std::string dir);

}  // namespace tolvo
