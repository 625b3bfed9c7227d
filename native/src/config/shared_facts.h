// Facts the client shares with the agent and the page, from the agent's data
// files that the build embeds: the start defaults and the sign-in path
// fragments (agent/src/shared.json), the built-in job-site table
// (agent/src/job_sites.json).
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

// The text of the built-in job-site table, in the table file's form.
std::string_view builtin_job_sites_text();

}  // namespace tolvo
