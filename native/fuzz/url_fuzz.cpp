// libFuzzer target for the URL parser: any bytes, as input alone and against a
// base, must give a record or a failure; a record must serialize to a URL that
// parses back to the same text, and its query must read as form-urlencoded pairs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "support/url.h"

namespace {

void check(const tolvo::Result<tolvo::Url>& url) {
  if (!url.ok()) return;
  std::string href = url->href();
  auto again = tolvo::parse_url(href);
  if (!again.ok() || again->href() != href) std::abort();
  (void)url->origin();
  (void)url->host();
  if (url->raw_query()) (void)tolvo::parse_query_pairs(*url->raw_query());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  check(tolvo::parse_url(input));
  static const auto base = tolvo::parse_url("https://user:pw@example.com:8080/a/b/c?q#f");
  static const auto file_base = tolvo::parse_url("file:///C:/dir/file");
  check(tolvo::parse_url(input, &base.value()));
  check(tolvo::parse_url(input, &file_base.value()));
  (void)tolvo::parse_query_pairs(input);
  return 0;
}
