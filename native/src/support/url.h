// WHATWG URL parsing, as the web view itself reads addresses: parse_url() is the
// Standard's basic URL parser (with or without a base URL), Url holds the record and
// gives the Standard's serializer (href) and getters, and parse_query_pairs() reads
// application/x-www-form-urlencoded text such as a query.
//
//   auto url = parse_url("https://hh.ru/oauth?code=1");
//   if (!url.ok()) log("bad url: {}", url.error());     // short reason, e.g. "invalid host"
//   url->hostname() == "hh.ru"; url->raw_query() == "code=1";
//   auto base = parse_url("http://localhost:1234/");
//   auto api = parse_url("v1/models", &base.value());   // relative to a base
//
// Any byte sequence is accepted as input: invalid UTF-8 is read as U+FFFD, as a web
// page's text would be. Parsing takes time linear in the input (n log n for the
// Unicode work on international domain names, which url_idna.h does with Unicode 16.0
// data). Failure reasons: "missing scheme", "missing host", "invalid host", "invalid
// domain", "invalid IPv4 address", "invalid IPv6 address", "invalid port".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/result.h"

namespace tolvo {

class Url {
 public:
  // The Standard's getters, byte for byte as a browser's URL object gives them.
  std::string href() const;
  std::string origin() const;    // "null" for an opaque origin
  std::string protocol() const;  // scheme and ":"
  const std::string& username() const { return username_; }
  const std::string& password() const { return password_; }
  std::string host() const;      // hostname and ":port" where a port is set
  std::string hostname() const;  // "" where there is no host
  std::string port() const;      // "" for none or the scheme's default
  std::string pathname() const;
  std::string search() const;  // "?" and the query, "" for none or an empty one
  std::string hash() const;    // "#" and the fragment, "" for none or an empty one

  // The record itself, for code that must tell "absent" from "empty".
  const std::string& scheme() const { return scheme_; }                 // lower case, without ":"
  const std::optional<std::string>& raw_host() const { return host_; }  // serialized host
  std::optional<std::uint16_t> raw_port() const { return port_; }
  const std::optional<std::string>& raw_query() const { return query_; }        // without "?"
  const std::optional<std::string>& raw_fragment() const { return fragment_; }  // without "#"
  bool has_opaque_path() const { return opaque_path_; }
  bool is_special() const;  // http, https, ws, wss, ftp or file

  bool operator==(const Url&) const = default;

 private:
  friend class UrlParser;
  std::string scheme_;
  std::string username_;
  std::string password_;
  std::optional<std::string> host_;
  std::optional<std::uint16_t> port_;
  std::vector<std::string> path_;  // segments, or one entry holding an opaque path
  bool opaque_path_ = false;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

// Parses `input` against `base` (none: `input` must be an absolute URL). A failure
// carries one of the short reasons above.
Result<Url> parse_url(std::string_view input, const Url* base = nullptr);

// Scheme, host (absent when the URL has none) and query (absent when none) of a URL.
struct UrlParts {
  std::string scheme;
  std::optional<std::string> host;
  std::optional<std::string> query;
};
UrlParts url_parts(const Url& url);

// application/x-www-form-urlencoded parsing: name/value pairs in order, "+" read as a
// blank and percent escapes decoded (invalid UTF-8 afterwards becomes U+FFFD).
std::vector<std::pair<std::string, std::string>> parse_query_pairs(std::string_view input);
inline std::vector<std::pair<std::string, std::string>> parse_form_urlencoded(std::string_view input) {
  return parse_query_pairs(input);
}

}  // namespace tolvo
