// libFuzzer target for the storage-state file: cookies built from any bytes go through
// the store-to-file choice and the writer, and the text must read back, with the
// project's reader and with the library's plain one, to exactly the wanted cookies:
// texts as given (bytes that are not UTF-8 as U+FFFD), expires as the same double (-1
// when there is none or it is not finite), the flags, and SameSite mapped as the file
// keeps it (None only for a Secure cookie). Nothing touches the file system.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "signin/job_sites.h"
#include "signin/storage_state.h"
#include "support/json.h"
#include "support/line_reader.h"

namespace {

using tolvo::StoreCookie;

std::string small(std::string s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Domains that the filter has to judge: raw bytes, or bytes before a site's domain
// with dots and capitals added, so near misses ("evilhh.ru") come up as often as hits.
std::string make_domain(FuzzedDataProvider& in, const std::vector<std::string>& site_domains) {
  std::string d = in.ConsumeRandomLengthString(64);
  if (in.ConsumeBool()) {
    std::string w = site_domains[in.ConsumeIntegralInRange<size_t>(0, site_domains.size() - 1)];
    for (auto& c : w)
      if (c >= 'a' && c <= 'z' && in.ConsumeBool()) c = static_cast<char>(c - 'a' + 'A');
    if (in.ConsumeBool()) d += '.';
    d += w;
  }
  return d;
}

std::optional<std::string> make_same_site(FuzzedDataProvider& in) {
  static const char* const known[] = {"Lax", "lax", "Strict", "STRICT", "None", "none", "nOnE", ""};
  switch (in.ConsumeIntegralInRange(0, 2)) {
    case 0: return std::nullopt;
    case 1: return std::string(known[in.ConsumeIntegralInRange<size_t>(0, std::size(known) - 1)]);
    default: return in.ConsumeRandomLengthString(16);
  }
}

// Every bit pattern: NaN, infinities, negative zero, subnormals.
std::optional<double> make_expires(FuzzedDataProvider& in) {
  if (!in.ConsumeBool()) return std::nullopt;
  std::uint64_t bits = in.ConsumeIntegral<std::uint64_t>();
  if (in.ConsumeBool()) return static_cast<double>(bits % 4000000000u) + static_cast<double>(bits >> 54) / 1024;
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// Wanted: after leading dots and ASCII capitals, the domain is a site domain or ends
// in one just after a dot.
bool wanted(const std::string& domain, const std::vector<std::string>& site_domains) {
  size_t start = domain.find_first_not_of('.');
  std::string d = start == std::string::npos ? "" : small(domain.substr(start));
  for (const auto& w : site_domains) {
    if (d == w) return true;
    for (size_t i = 0; i < d.size(); ++i)
      if (d[i] == '.' && d.compare(i + 1, std::string::npos, w) == 0) return true;
  }
  return false;
}

void expect_text(const tolvo::ordered_json& v, const std::string& given) {
  if (!v.is_string()) std::abort();
  const auto& got = v.get_ref<const std::string&>();
  if (tolvo::is_valid_utf8(given) ? got != given : got != tolvo::to_valid_utf8(given)) std::abort();
}

void expect_bool(const tolvo::ordered_json& v, bool given) {
  if (!v.is_boolean() || v.get<bool>() != given) std::abort();
}

// What the file must say about a wanted cookie, worked out apart from the writer.
void check_entry(const tolvo::ordered_json& got, const StoreCookie& c) {
  static const char* const keys[] = {"name", "value", "domain", "path", "expires", "httpOnly", "secure", "sameSite"};
  if (!got.is_object() || got.size() != 8) std::abort();
  size_t i = 0;
  for (auto it = got.begin(); it != got.end(); ++it, ++i)
    if (it.key() != keys[i]) std::abort();
  expect_text(got["name"], c.name);
  expect_text(got["value"], c.value);
  expect_text(got["domain"], c.domain);
  expect_text(got["path"], c.path);
  // A decimal with a point or an exponent that reads back as the same double.
  const auto& e = got["expires"];
  double want = c.expires && std::isfinite(*c.expires) ? *c.expires : -1.0;
  if (!e.is_number_float() || e.get<double>() != want || std::signbit(e.get<double>()) != std::signbit(want))
    std::abort();
  expect_bool(got["httpOnly"], c.http_only);
  expect_bool(got["secure"], c.secure);
  std::string policy = c.same_site ? small(*c.same_site) : "";
  const char* same_site = policy == "strict" ? "Strict" : policy == "none" && c.secure ? "None" : "Lax";
  if (got["sameSite"] != same_site) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const auto& sites = tolvo::builtin_job_sites();
  const auto& site_domains = sites[in.ConsumeIntegralInRange<size_t>(0, sites.size() - 1)].cookie_domains;

  std::vector<StoreCookie> store;
  while (in.remaining_bytes() > 0 && store.size() < 16) {
    StoreCookie c;
    c.name = in.ConsumeRandomLengthString(64);
    c.value = in.ConsumeRandomLengthString(256);
    c.domain = make_domain(in, site_domains);
    c.path = in.ConsumeRandomLengthString(32);
    c.expires = make_expires(in);
    c.http_only = in.ConsumeBool();
    c.secure = in.ConsumeBool();
    c.same_site = make_same_site(in);
    store.push_back(std::move(c));
  }

  auto exported = tolvo::filter_cookies(store, site_domains);
  const std::string text = tolvo::write_storage_state(exported);
  if (!tolvo::is_valid_utf8(text) || text.empty() || text.back() != '}') std::abort();

  std::vector<const StoreCookie*> want;
  for (const auto& c : store)
    if (wanted(c.domain, site_domains)) want.push_back(&c);
  if (exported.size() != want.size()) std::abort();

  auto ours = tolvo::parse_ordered_json(text);
  if (!ours) std::abort();
  auto plain = tolvo::ordered_json::parse(text, nullptr, false);
  if (plain.is_discarded() || plain != *ours) std::abort();
  if (!ours->is_object() || ours->size() != 2) std::abort();
  auto top = ours->begin();
  if (top.key() != "cookies" || !top->is_array() || top->size() != want.size()) std::abort();
  ++top;
  if (top.key() != "origins" || *top != tolvo::ordered_json::array()) std::abort();
  const auto& got_cookies = (*ours)["cookies"];
  for (size_t i = 0; i < want.size(); ++i) check_entry(got_cookies[i], *want[i]);
  return 0;
}
