// The account deep link: "tolvo://auth?token=…&email=…" opened by the desktop reaches
// the page as the app event "auth://token" and brings the main window forward.
// setup_app registers handle_deep_link for the deep-link facility's "new URLs" event.
#pragma once

#include <string_view>
#include <vector>

#include "framework/app.h"

namespace tolvo {

// The facility's event that carries newly opened addresses as a JSON array text.
inline constexpr const char* deep_link_event = "deep-link://new-url";

// The "auth://token" payloads ({email, token, url}) for one event's payload text, in
// the order of its addresses. Empty when the payload is not a JSON array of absolute
// URLs (the whole event is then ignored) or when no address is an account link.
std::vector<json> auth_events_of(std::string_view payload);

// The listener: emits each account link's event and asks the main window to take focus.
void handle_deep_link(const App& app, std::string_view payload);

}  // namespace tolvo
