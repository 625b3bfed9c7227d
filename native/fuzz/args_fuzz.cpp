// Any bytes as a command's payload: parsed, then read as each of the six records.
// Reading may fail, but only with the rejection text, never by crashing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shell/args.h"

namespace {

template <class Record>
void read_as(const char* command, const std::optional<tolvo::json>& payload) {
  auto r = tolvo::read_args<Record>(command, payload);
  if (r) return;
  const std::string prefix = std::string("invalid args `args` for command `") + command + "`: ";
  if (r.error().compare(0, prefix.size(), prefix) != 0) std::abort();
  if (tolvo::to_valid_utf8(r.error()) != r.error()) std::abort();
}

void read_all(const std::optional<tolvo::json>& payload) {
  read_as<tolvo::StartArgs>("agent_start", payload);
  read_as<tolvo::ProbeArgs>("probe_local_models", payload);
  read_as<tolvo::AuthOpenArgs>("auth_open_window", payload);
  read_as<tolvo::ConnectArgs>("agent_connect", payload);
  read_as<tolvo::AuthExportArgs>("auth_export_cookies", payload);
  read_as<tolvo::AuthStartArgs>("agent_auth_start", payload);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto value = tolvo::parse_json(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!value) return 0;
  read_all(*value);                         // the value as the whole payload
  read_all(tolvo::json{{"args", *value}});  // and as its `args`
  return 0;
}
