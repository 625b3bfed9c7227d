/*
 * Reads the facts shared with the agent out of the embedded JSON document, which is parsed once
 * and then checked section by section on first use. Each accessor caches its result in a
 * function-local static, so every later call returns the same object. A missing or mistyped field
 * aborts the process through broken, because the data is built in and cannot be corrected at run
 * time.
 */
#include "config/shared_facts.h"

#include <cstdio>
#include <cstdlib>

#include "shared_facts_data.h"
#include "support/json.h"

namespace tolvo {

namespace {

// The embedded files are part of the build; one that does not read is a build fault.
[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "embedded shared.json: %s\n", what);
  std::abort();
}

const json& shared() {
  // Parsed on the first call only; a parse failure or a top level that is not an object aborts
  // instead of yielding an empty document.
  static const json doc = [] {
    auto d = parse_json(embedded_shared_json);
    if (!d || !d->is_object()) broken("not a JSON object");
    return std::move(*d);
  }();
  return doc;
}

}  // namespace

const StartDefaults& start_defaults() {
  static const StartDefaults d = [] {
    // A missing section becomes an empty object, so it fails the field checks below with their
    // message instead of throwing.
    const json& s = shared().value("start_defaults", json::object());
    auto cycle = s.find("cycleIntervalMs");
    auto max = s.find("maxPerCycle");
    // Both must be non-negative whole numbers; a value such as 1.5 or -1 aborts.
    if (cycle == s.end() || !cycle->is_number_unsigned() || max == s.end() || !max->is_number_unsigned())
      broken("start_defaults needs whole cycleIntervalMs and maxPerCycle");
    return StartDefaults{cycle->get<std::uint64_t>(), max->get<std::uint32_t>()};
  }();
  return d;
}

const std::vector<std::string>& sign_in_path_fragments() {
  static const std::vector<std::string> list = [] {
    std::vector<std::string> out;
    auto it = shared().find("sign_in_path_fragments");
    // Both calls return the same cached document, so comparing the iterator with end() is valid.
    if (it == shared().end() || !it->is_array()) broken("sign_in_path_fragments is not a list");
    for (const auto& f : *it) {
      if (!f.is_string()) broken("sign_in_path_fragments holds a non-text");
      out.push_back(f.get<std::string>());
    }
    return out;
  }();
  return list;
}

const BrowserIdentity& browser_identity() {
  static const BrowserIdentity id = [] {
    BrowserIdentity out;
    const json& b = shared().value("browser", json::object());
    auto ua = b.find("user_agent");
    auto langs = b.find("languages");
    // The user agent must be non-empty text, and the language list needs at least one entry, each
    // of them text.
    if (ua == b.end() || !ua->is_string() || ua->get<std::string>().empty()) broken("browser.user_agent is not a text");
    if (langs == b.end() || !langs->is_array() || langs->empty()) broken("browser.languages is not a list");
    out.user_agent = ua->get<std::string>();
    for (const auto& l : *langs) {
      if (!l.is_string()) broken("browser.languages holds a non-text");
      out.languages.push_back(l.get<std::string>());
    }
    return out;
  }();
  return id;
}

// Hands out the embedded text unparsed; the caller parses it.
std::string_view builtin_job_sites_text() { return embedded_job_sites_json; }

}  // namespace tolvo
