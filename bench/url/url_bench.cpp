// URL parser throughput on the conformance inputs, each against its base where it has
// one, the base parsed each time as well (as Node's URL constructor must do it, so both
// do the same work). Two sets: every input (failures are parsed as far as the parser
// gets) and the inputs the file marks as valid. Prints one JSON object; node_url.mjs beside this
// file does the same with Node's built-in WHATWG URL.
// Usage: url_bench [urltestdata.json] [seconds per set]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/url.h"

namespace {

struct Case {
  std::string input;
  std::optional<std::string> base;
};

bool parse_case(const Case& c) {
  if (!c.base) return tolvo::parse_url(c.input).ok();
  auto base = tolvo::parse_url(*c.base);
  return base.ok() && tolvo::parse_url(c.input, &base.value()).ok();
}

// URLs per second over `seconds`, whole rounds of the set.
double rate(const std::vector<Case>& set, double seconds) {
  using clock = std::chrono::steady_clock;
  std::size_t rounds = 0, ok = 0;
  const auto start = clock::now();
  double spent = 0;
  while (spent < seconds) {
    for (const Case& c : set) ok += parse_case(c);
    ++rounds;
    spent = std::chrono::duration<double>(clock::now() - start).count();
  }
  if (ok == 0) std::fputs("url_bench: nothing parsed\n", stderr);
  return static_cast<double>(rounds * set.size()) / spent;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string data = argc > 1 ? argv[1] : "native/tests/data/url/urltestdata.json";
  const double seconds = argc > 2 ? std::atof(argv[2]) : 1.0;
  std::ifstream file(data, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "url_bench: cannot read %s\n", data.c_str());
    return 2;
  }
  std::stringstream text;
  text << file.rdbuf();
  const auto cases = nlohmann::json::parse(text.str());

  std::vector<Case> all, valid;
  std::size_t bytes = 0;
  for (const auto& c : cases) {
    if (!c.is_object()) continue;
    Case k{c["input"], std::nullopt};
    if (!c["base"].is_null()) {
      k.base = std::string(c["base"]);
      if (!tolvo::parse_url(*k.base).ok()) continue;  // no base to parse against
    }
    bytes += k.input.size();
    if (!c.value("failure", false)) valid.push_back(k);
    all.push_back(std::move(k));
  }
  const double all_rate = rate(all, seconds);
  const double valid_rate = rate(valid, seconds);
  std::printf("{\"inputs\": %zu, \"valid\": %zu, \"input_bytes\": %zu, \"all_per_s\": %.0f, \"valid_per_s\": %.0f}\n",
              all.size(), valid.size(), bytes, all_rate, valid_rate);
  return 0;
}
