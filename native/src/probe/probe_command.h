// The command that looks for a local model server (LM Studio or Ollama) and lists its
// models: one plain HTTP/1.0 GET for the model list with short time limits, run on the
// blocking pool. A server that cannot be reached or understood is an ordinary answer,
// {"reachable":false,"models":[],"url":…}, never an error.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/app.h"
#include "shell/args.h"

namespace tolvo {

asio::awaitable<Result<ordered_json>> probe_local_models(App app, ProbeArgs args);

// What one probe asks for: the URL text it answers with and, when that text parses,
// where the request goes.
struct ProbeTarget {
  std::string host;  // an IPv6 address keeps its brackets
  std::uint16_t port = 0;
  std::string path;
};
// Probes running at once; a page asking for more is answered with an error at once.
inline constexpr int max_parallel_probes = 32;

struct ProbePlan {
  std::string url;                    // baseUrl as given, or the kind's default
  std::optional<ProbeTarget> target;  // none: the URL text does not parse
  bool ollama = false;
};
ProbePlan plan_probe(const ProbeArgs& args);

// Time and size limits of one request. Besides the per-read limit, the whole request
// and the size of the reply are bounded, so a server that trickles or never stops
// cannot hold the call or fill the memory.
struct HttpLimits {
  std::chrono::milliseconds connect{2000};
  std::chrono::milliseconds read{3000};
  std::chrono::milliseconds total{10000};
  std::size_t max_reply = std::size_t{16} << 20;
};

// The request text, byte for byte.
std::string model_list_request(const std::string& host, std::uint16_t port, const std::string& path);

// One blocking GET: the body after the first blank line, or a failure text. Only the
// first resolved address is tried. The socket is closed on every path.
Result<std::string> http_get_local(const std::string& host, std::uint16_t port, const std::string& path,
                                   const HttpLimits& limits = {});

// The probe's reading of a reply body.
ordered_json evaluate_model_list(const std::string& body, bool ollama, const std::string& url);

std::optional<std::string> model_name_of(const json& value);
std::optional<std::string> model_id_of(const json& value);
std::vector<std::string> collect_model_names(const json& list);
std::vector<std::string> collect_model_ids(const json& list);

}  // namespace tolvo
