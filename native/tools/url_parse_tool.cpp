// Command-line check of the URL parser: url_parse INPUT [BASE] prints the parsed
// record as one JSON object of the URL Standard's getters, or {"failure":true}
// (exit status 1, the reason on stderr), so it can be compared with other parsers.
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>

#include "support/url.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: url_parse INPUT [BASE]\n");
    return 2;
  }
  std::optional<tolvo::Result<tolvo::Url>> base;
  if (argc == 3) base.emplace(tolvo::parse_url(argv[2]));
  tolvo::Result<tolvo::Url> url = base && !base->ok()
                                      ? tolvo::Result<tolvo::Url>(tolvo::fail("bad base: " + base->error()))
                                      : tolvo::parse_url(argv[1], base ? &base->value() : nullptr);
  if (!url.ok()) {
    std::fprintf(stderr, "url_parse: %s\n", url.error().c_str());
    std::puts(R"({"failure":true})");
    return 1;
  }
  nlohmann::ordered_json out = {
      {"href", url->href()},         {"origin", url->origin()},     {"protocol", url->protocol()},
      {"username", url->username()}, {"password", url->password()}, {"host", url->host()},
      {"hostname", url->hostname()}, {"port", url->port()},         {"pathname", url->pathname()},
      {"search", url->search()},     {"hash", url->hash()},
  };
  std::puts(out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
  return 0;
}
