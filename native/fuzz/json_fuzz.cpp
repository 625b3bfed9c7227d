// Any bytes into the JSON parser; whatever parses must write, in both key orders and
// both layouts, and read back to the same value. The one-pass writer takes only what
// parses, and gives the writer's own text for it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "support/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto sorted = tolvo::parse_json(text);
  auto ordered = tolvo::parse_ordered_json(text);
  if (sorted.ok() != ordered.ok()) std::abort();
  if (auto fast = tolvo::compact_sorted_text(text)) {
    if (!sorted || tolvo::write_compact(*sorted) != *fast) std::abort();
  }
  if (!sorted) {
    if (tolvo::to_valid_utf8(sorted.error()) != sorted.error()) std::abort();
    return 0;
  }
  for (const auto& written : {tolvo::write_compact(*sorted), tolvo::write_pretty(*sorted)}) {
    auto again = tolvo::parse_json(written);
    if (!again || *again != *sorted) std::abort();
  }
  const std::string compact = tolvo::write_compact(*ordered);
  auto again = tolvo::parse_ordered_json(compact);
  if (!again || tolvo::write_compact(*again) != compact) std::abort();
  (void)tolvo::write_pretty(*ordered);
  if (tolvo::write_compact(tolvo::json(*ordered)) != tolvo::write_compact(*sorted)) std::abort();
  return 0;
}
