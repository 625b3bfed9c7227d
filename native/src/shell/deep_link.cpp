#include "shell/deep_link.h"

#include <optional>
#include <string>

#include "support/json.h"
#include "support/url.h"

namespace tolvo {

namespace {

// The decoded value of the first pair with this name; absent when there is none.
json first_value(const std::vector<std::pair<std::string, std::string>>& pairs, std::string_view name) {
  for (const auto& [key, value] : pairs)
    if (key == name) return json(value);
  return json(nullptr);
}

}  // namespace

std::vector<json> auth_events_of(std::string_view payload) {
  auto parsed = parse_json(payload);
  if (!parsed || !parsed->is_array()) return {};
  // Every element must be an absolute URL before any of them is handled.
  std::vector<Url> urls;
  urls.reserve(parsed->size());
  for (const auto& element : *parsed) {
    if (!element.is_string()) return {};
    auto url = parse_url(element.get_ref<const std::string&>());
    if (!url) return {};
    urls.push_back(std::move(*url));
  }
  std::vector<json> events;
  for (const auto& url : urls) {
    UrlParts parts = url_parts(url);
    // The parser has lower-cased the scheme; the host of a tolvo: URL keeps its case. The
    // host is exactly "auth", with no port and no user, as the page reads a link.
    if (parts.scheme != "tolvo" || !parts.host || *parts.host != "auth") continue;
    if (url.raw_port() || !url.username().empty() || !url.password().empty()) continue;
    std::vector<std::pair<std::string, std::string>> pairs;
    if (parts.query) pairs = parse_query_pairs(*parts.query);
    events.push_back(
        json{{"email", first_value(pairs, "email")}, {"token", first_value(pairs, "token")}, {"url", url.href()}});
  }
  return events;
}

void handle_deep_link(const App& app, std::string_view payload) {
  for (const auto& event : auth_events_of(payload)) {
    app.emit("auth://token", event);
    if (app.find_window("main")) (void)app.focus_window("main");
  }
}

}  // namespace tolvo
