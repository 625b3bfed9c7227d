// libFuzzer target for the probe's reading of a model server's reply body: any bytes,
// as either kind, give a reply of the fixed shape whose reachable flag matches its list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "probe/probe_command.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string body(reinterpret_cast<const char*>(data), size);
  for (bool ollama : {true, false}) {
    auto reply = tolvo::evaluate_model_list(body, ollama, "http://localhost:1234");
    if (!reply.is_object() || reply.size() != 3 || reply.begin().key() != "reachable") std::abort();
    if (!reply["models"].is_array() || reply["reachable"].get<bool>() == reply["models"].empty()) std::abort();
    for (const auto& m : reply["models"])
      if (!m.is_string()) std::abort();
  }
  return 0;
}
