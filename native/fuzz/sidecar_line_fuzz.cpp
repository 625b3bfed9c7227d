// Any bytes as agent output, split into lines as the reader splits them; each line
// goes through the relay's reading of it. An event must be JSON that writes back to
// text reading as the same value, and the printed line must be valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "agent/sidecar_protocol.h"
#include "support/json.h"
#include "support/line_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tolvo;
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> lines;
  std::string_view rest = all;
  while (!rest.empty()) {
    auto nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!is_valid_utf8(line)) break;  // the reader stops here
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  // Bytes that are not UTF-8 never come from the reader, but the relay must bear them.
  lines.push_back(all);
  for (auto line : lines) {
    SidecarLine r = read_sidecar_line(line);
    if (!is_valid_utf8(r.printed)) std::abort();
    if (r.printed.empty() != (!r.event && r.printed.empty())) std::abort();
    if (!r.event) continue;
    if (r.printed.rfind("[sidecar] (event) ", 0) != 0) std::abort();
    const std::string payload = write_compact(*r.event);
    auto again = parse_json(payload);
    if (!again || *again != *r.event) std::abort();
  }
  return 0;
}
