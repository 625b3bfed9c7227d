// The application context builder: identity, the main window, the content security
// policy, the grants per window, the deep-link scheme, icons and the embedded page.
#pragma once

#include <string>

#include "framework/context.h"
#include "support/result.h"

namespace tolvo {

inline constexpr const char* kIdentifier = "ru.varnel.tolvo";

// The policy text for the given web-font and backend origins.
std::string content_security_policy(const std::string& font_host, const std::string& backend_host);

// Builds the whole context; fails only on a malformed build-time value.
Result<Context> generate_context();

}  // namespace tolvo
