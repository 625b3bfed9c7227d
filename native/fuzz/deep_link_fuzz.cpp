// libFuzzer target for the deep-link listener's reading of its event payload: any
// bytes give either no events or events whose members have the right forms, at most
// one per listed address, each url an absolute tolvo://auth URL that reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shell/deep_link.h"
#include "support/json.h"
#include "support/url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view payload(reinterpret_cast<const char*>(data), size);
  auto events = tolvo::auth_events_of(payload);
  if (events.empty()) return 0;
  auto list = tolvo::parse_json(payload);
  if (!list || !list->is_array() || events.size() > list->size()) std::abort();
  for (const auto& e : events) {
    if (!e.is_object() || e.size() != 3) std::abort();
    if (!(e["email"].is_null() || e["email"].is_string())) std::abort();
    if (!(e["token"].is_null() || e["token"].is_string())) std::abort();
    if (!e["url"].is_string()) std::abort();
    auto url = tolvo::parse_url(e["url"].get<std::string>());
    if (!url || url->href() != e["url"].get<std::string>()) std::abort();
    if (url->scheme() != "tolvo" || url->raw_host() != std::optional<std::string>("auth")) std::abort();
  }
  return 0;
}
