// The application context builder: identity, the main window, the content security
// policy, the grants per window, the deep-link scheme, icons and the embedded page.
#pragma once

#include <string>

#include "framework/context.h"
#include "support/result.h"

namespace tolvo {

inline constexpr const char* kIdentifier = "ru.varnel.tolvo";
// The development build's: its own data folder and bus name, apart from the installed app's.
inline constexpr const char* kDevIdentifier = "ru.varnel.tolvo.dev";

// The policy text for the given web-font and backend origins.
std::string content_security_policy(const std::string& font_host, const std::string& backend_host);

// Makes the context a development build whose pages come from dev_url (its exact origin),
// under its own identifier, so it never opens the installed app's sign-ins and sessions.
void use_development_server(Context& c, std::string dev_url);

// Builds the whole context; fails only on a malformed build-time value.
Result<Context> generate_context();

}  // namespace tolvo
