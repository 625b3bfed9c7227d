// Facts the client shares with the agent and the page, from the agent's data
// files that the build embeds: the start defaults, the sign-in path fragments
// and the browser identity (agent/src/shared.json), the built-in job-site
// table (agent/src/job_sites.json).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvo {

struct StartDefaults {
  std::uint64_t cycle_interval_ms;
  std::uint32_t max_per_cycle;
};

const StartDefaults& start_defaults();

// Path fragments of pages on which the user is still signing in.
const std::vector<std::string>& sign_in_path_fragments();

// What the sign-in windows and the agent's browser present to the job sites, alike:
// a job site ties its session to the client that signed in.
struct BrowserIdentity {
  std::string user_agent;
  std::vector<std::string> languages;  // most preferred first
};

const BrowserIdentity& browser_identity();

// The text of the built-in job-site table, in the table file's form.
std::string_view builtin_job_sites_text();

}  // namespace tolvo
