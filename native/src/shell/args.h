// The argument records that the page's commands carry under `args`, and the one
// reader that fills any of them from a call's payload. An optional field that the
// call left out or sent as null is empty; defaults are the using command's business.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.h"
#include "support/result.h"

namespace tolvo {

struct StartArgs {
  std::string apiUrl;
  std::optional<std::string> sessionToken;
  json resume;   // null is a value here
  json profile;  // null is a value here
  std::vector<std::string> platforms;
  std::optional<bool> apply;
  std::optional<std::uint64_t> cycleIntervalMs;
  std::optional<std::uint32_t> maxPerCycle;
  std::optional<json> engine;  // null reads as empty
};

struct ProbeArgs {
  std::string target;
  std::optional<std::string> baseUrl;
};

struct AuthOpenArgs {
  std::string platform;
};

struct ConnectArgs {
  std::string platform;
};

struct AuthExportArgs {
  std::string platform;
};

struct AuthStartArgs {
  std::vector<std::string> platforms;
};

// Reads the record from the `args` member of a call of `command`. The payload is
// absent when the call carried raw bytes. The error is the full rejection text,
// "invalid args `args` for command `…`: " followed by the reason.
template <class Record>
Result<Record> read_args(std::string_view command, const std::optional<json>& payload);

// Reads the record from one JSON value (an object or an array); the error is the
// bare reason, worded like a serde-style reader ("missing field `platform`").
template <class Record>
Result<Record> read_record(const json& value);

}  // namespace tolvo
