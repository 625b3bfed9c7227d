// URL parser throughput: the conformance inputs (with their bases) parsed over and
// over for about two seconds; prints URLs per second and input MB per second.
// Build and run: see README.md beside this file.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/url.h"

int main(int argc, char** argv) {
  const std::string data = argc > 1 ? argv[1] : "native/tests/data/url/urltestdata.json";
  std::ifstream file(data, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "url_bench: cannot read %s\n", data.c_str());
    return 2;
  }
  std::stringstream text;
  text << file.rdbuf();
  const auto cases = nlohmann::json::parse(text.str());

  struct Case {
    std::string input;
    std::shared_ptr<tolvo::Url> base;
  };
  std::vector<Case> inputs;
  std::size_t bytes = 0;
  for (const auto& c : cases) {
    if (!c.is_object()) continue;
    std::shared_ptr<tolvo::Url> base;
    if (!c["base"].is_null()) {
      auto parsed = tolvo::parse_url(std::string(c["base"]));
      if (!parsed.ok()) continue;
      base = std::make_shared<tolvo::Url>(std::move(parsed.value()));
    }
    inputs.push_back({c["input"], base});
    bytes += inputs.back().input.size();
  }

  using clock = std::chrono::steady_clock;
  std::size_t rounds = 0, parsed_ok = 0;
  const auto start = clock::now();
  double seconds = 0;
  while (seconds < 2.0) {
    for (const Case& c : inputs) parsed_ok += tolvo::parse_url(c.input, c.base.get()).ok();
    ++rounds;
    seconds = std::chrono::duration<double>(clock::now() - start).count();
  }
  const double urls = static_cast<double>(rounds * inputs.size());
  std::printf("url_parse: %zu inputs (%zu bytes) x %zu rounds in %.2f s\n", inputs.size(), bytes, rounds,
              seconds);
  std::printf("url_parse: %.0f URLs/s, %.1f MB/s (%zu parsed, %zu failures)\n", urls / seconds,
              static_cast<double>(rounds * bytes) / seconds / 1e6, parsed_ok,
              rounds * inputs.size() - parsed_ok);
  return 0;
}
