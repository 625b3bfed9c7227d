// The job-site table: for each job-site key its sign-in window, sign-in page, the host
// suffixes on which a finished sign-in is recognised and the domains whose cookies are
// exported. Built in with the real hosts, or read once at start-up from the JSON file
// that TOLVO_JOB_SITES names (the agent reads the same file), so tests can point every
// row at a local site.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace tolvo {

struct JobSite {
  std::string key;
  std::string window_label;
  std::string sign_in_url;
  std::vector<std::string> success_suffixes;
  std::vector<std::string> cookie_domains;
};

using JobSiteTable = std::vector<JobSite>;

// The six rows with the real hosts: the agent's job_sites.json, embedded by the build.
const JobSiteTable& builtin_job_sites();

// Reads a table file's text: an array of exactly six rows in table order, each an
// object with "key", "window_label", "sign_in_url", "success_suffixes" and
// "cookie_domains" (other members are ignored). The error says what is wrong.
Result<JobSiteTable> parse_job_sites(std::string_view text);

// Start-up, before any thread: reads TOLVO_JOB_SITES and TOLVO_TRUST_CERT. A table file
// that cannot be read or is malformed ends the process here, before any window opens,
// with one line on standard error and exit status 1.
void load_job_sites();

// The table of this process: the file named by TOLVO_JOB_SITES, else the built-in one.
const JobSiteTable& job_sites();

// TOLVO_TRUST_CERT as start-up read it: the PEM certificate sign-in windows accept for
// the table's hosts, or empty.
const std::string& trust_cert_path();

// The row whose key equals `key` byte for byte, or null.
const JobSite* find_job_site(const JobSiteTable& table, std::string_view key);

// Whether a page's host belongs to a site: one of its success suffixes, or a host below
// one on a dot boundary (so "spb.hh.ru" is the board's, "evilhh.ru" is not). Case and a
// trailing dot of the host, and leading dots of a suffix, do not count. The agent judges
// its pages by the same rule.
bool host_of_site(std::string_view host, const std::vector<std::string>& success_suffixes);

// Every host the table names (sign-in hosts, success suffixes, cookie domains without
// leading dots, in small letters), each once, in table order.
std::vector<std::string> job_site_hosts(const JobSiteTable& table);

}  // namespace tolvo
