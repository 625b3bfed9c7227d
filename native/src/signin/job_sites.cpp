/*
 * Keeps the process's job-site table and trust-certificate path in one function-local static. The
 * table starts as the built-in rows and is replaced at most once by load_job_sites from the file
 * TOLVO_JOB_SITES names. parse_job_sites checks both sources the same way, row by row, and stops
 * at the first fault with a message naming the row. The host helpers fold case and drop leading
 * dots, so table entries and page hosts compare alike.
 */
#include "signin/job_sites.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "config/shared_facts.h"
#include "support/ascii.h"
#include "support/json.h"
#include "support/url.h"

namespace tolvo {

namespace {

// Keys fixed by position; the board's two country keys are configuration values.
constexpr const char* fixed_keys[6] = {"hh", nullptr, nullptr, "habr", "linkedin", "superjob"};

// Null when v is not an array, is empty, or holds any non-text or empty text: the list is all or
// nothing.
std::optional<std::vector<std::string>> text_list(const json& v) {
  if (!v.is_array() || v.empty()) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& e : v) {
    if (!e.is_string() || e.get_ref<const std::string&>().empty()) return std::nullopt;
    out.push_back(e.get<std::string>());
  }
  return out;
}

// Reads in 4096-byte chunks until fread returns 0. A read error reported by ferror fails even
// after partial text, and the file is closed either way.
Result<std::string> read_text_file(const char* path) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return fail(std::string("cannot read: ") + std::strerror(errno));
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  bool bad = std::ferror(f);
  std::fclose(f);
  if (bad) return fail("cannot read the file");
  return text;
}

// The process's settings: the built-in rows until start-up reads the environment.
struct ProcessSettings {
  JobSiteTable table = builtin_job_sites();
  std::string trust_cert;
};

// A function-local static, so the settings are built on first use.
ProcessSettings& process_settings() {
  static ProcessSettings settings;
  return settings;
}

}  // namespace

void load_job_sites() {
  auto& settings = process_settings();
  const char* cert = std::getenv("TOLVO_TRUST_CERT");
  // Read before the table file, so the certificate path is set even when no table file is named.
  settings.trust_cert = cert ? cert : "";
  const char* path = std::getenv("TOLVO_JOB_SITES");
  // An unset or empty variable keeps the built-in rows.
  if (!path || !*path) return;
  auto text = read_text_file(path);
  // A read failure is folded into the same Result, so both kinds of fault take the single exit
  // below.
  auto table = text ? parse_job_sites(*text) : Result<JobSiteTable>(fail(text.error()));
  if (!table) {
    std::fprintf(stderr, "TOLVO_JOB_SITES (%s): %s\n", path, table.error().c_str());
    std::fflush(stderr);
    std::exit(1);
  }
  settings.table = std::move(*table);
}

const std::string& trust_cert_path() { return process_settings().trust_cert; }

const JobSiteTable& builtin_job_sites() {
  // Parsed once, on the first call; the initialisation of a function-local static is thread-safe.
  static const JobSiteTable table = [] {
    auto t = parse_job_sites(builtin_job_sites_text());
    if (!t) {
      // Part of the build, so only a broken build gets here.
      std::fprintf(stderr, "embedded job_sites.json: %s\n", t.error().c_str());
      std::abort();
    }
    return std::move(*t);
  }();
  return table;
}

Result<JobSiteTable> parse_job_sites(std::string_view text) {
  auto doc = parse_json(text);
  if (!doc) return fail("not JSON: " + doc.error());
  if (!doc->is_array()) return fail("expected an array of six rows");
  // Exactly six rows, because positions carry meaning through fixed_keys.
  if (doc->size() != 6) return fail("expected six rows, found " + std::to_string(doc->size()));
  JobSiteTable table;
  for (size_t i = 0; i < 6; ++i) {
    const json& r = (*doc)[i];
    std::string row = "row " + std::to_string(i + 1);
    if (!r.is_object()) return fail(row + " is not an object");
    JobSite site;
    // The three text members share one check, and the first one that is missing, not a text or
    // empty ends the parse. For example, row 2 without "window_label" fails with a message
    // beginning "row 2".
    for (auto [name, field] : {std::pair{"key", &site.key}, std::pair{"window_label", &site.window_label},
                               std::pair{"sign_in_url", &site.sign_in_url}}) {
      auto it = r.find(name);
      if (it == r.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
        return fail(row + ": \"" + name + "\" must be a non-empty text");
      *field = it->get<std::string>();
    }
    // Rows 2 and 3, whose entries are null, take any key. The others must carry the fixed key of
    // their position, e.g. row 1 must be "hh".
    if (fixed_keys[i] && site.key != fixed_keys[i])
      return fail(row + ": key must be \"" + fixed_keys[i] + "\", found \"" + site.key + "\"");
    auto url = parse_url(site.sign_in_url);
    if (!url || url->scheme() != "https" || url->hostname().empty())
      return fail(row + ": \"sign_in_url\" must be an absolute https URL");
    // A missing member gives nullopt, so it fails with the same message as a malformed one.
    auto suffixes = r.contains("success_suffixes") ? text_list(r["success_suffixes"]) : std::nullopt;
    if (!suffixes) return fail(row + ": \"success_suffixes\" must be a non-empty list of texts");
    auto domains = r.contains("cookie_domains") ? text_list(r["cookie_domains"]) : std::nullopt;
    if (!domains) return fail(row + ": \"cookie_domains\" must be a non-empty list of texts");
    site.success_suffixes = std::move(*suffixes);
    site.cookie_domains = std::move(*domains);
    table.push_back(std::move(site));
  }
  return table;
}

const JobSiteTable& job_sites() { return process_settings().table; }

const JobSite* find_job_site(const JobSiteTable& table, std::string_view key) {
  for (const auto& site : table)
    if (site.key == key) return &site;
  return nullptr;
}

namespace {
// A table's domain as a host: without leading dots, in small letters.
std::string domain_host(std::string_view d) {
  // All dots or empty input gives npos, and so an empty host: "..." becomes "".
  size_t dots = d.find_first_not_of('.');
  return ascii_lower(d.substr(dots == std::string_view::npos ? d.size() : dots));
}
}  // namespace

bool host_of_site(std::string_view host, const std::vector<std::string>& success_suffixes) {
  // The host is lowered and loses one trailing dot: "SPB.HH.RU." becomes "spb.hh.ru".
  std::string h = ascii_lower(host);
  if (!h.empty() && h.back() == '.') h.pop_back();
  for (const auto& s : success_suffixes) {
    std::string suffix = domain_host(s);
    if (h == suffix) return true;
    // A longer host must end in the suffix with a dot just before it. With suffix "hh.ru",
    // "spb.hh.ru" matches, but "evilhh.ru" does not, because the byte before the suffix is 'l'.
    if (h.size() > suffix.size() && h.compare(h.size() - suffix.size(), suffix.size(), suffix) == 0 &&
        h[h.size() - suffix.size() - 1] == '.')
      return true;
  }
  return false;
}

std::vector<std::string> job_site_hosts(const JobSiteTable& table) {
  std::vector<std::string> hosts;
  // Empty hosts are skipped and duplicates found by a linear search, which keeps first-seen order.
  auto add = [&](const std::string& d) {
    std::string h = domain_host(d);
    if (h.empty()) return;
    for (const auto& known : hosts)
      if (known == h) return;
    hosts.push_back(std::move(h));
  };
  for (const auto& site : table) {
    // A sign-in URL that fails to parse, or has no host, adds nothing.
    if (auto url = parse_url(site.sign_in_url); url && url->raw_host()) add(*url->raw_host());
    for (const auto& s : site.success_suffixes) add(s);
    for (const auto& d : site.cookie_domains) add(d);
  }
  return hosts;
}

}  // namespace tolvo
