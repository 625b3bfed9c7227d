// The page a sign-in window shows when the site's page cannot be loaded:
// what went wrong in Russian, the address, and a "Повторить" button that
// asks for the address again. Plain text in, HTML out; no GTK.
#pragma once

#include <string>

namespace tolvo {

enum class LoadFailure { host_not_found, refused, timed_out, no_network, other };

// `detail` is the network layer's own text, shown small under the reason.
std::string load_failure_page(LoadFailure why, const std::string& detail, const std::string& url);

}  // namespace tolvo
