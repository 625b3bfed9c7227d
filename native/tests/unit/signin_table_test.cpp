// The job-site table: lookups, the built-in rows and the table file of TOLVO_JOB_SITES.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>

#include "signin/job_sites.h"
#include "support/url.h"
#include "unit/fake_backend.h"

namespace tolvo {
namespace {

TEST(JobSites, LookupIsByExactKey) {
  // The lookup is exact. Case changes, surrounding spaces, unknown names and even a window label
  // such as "auth-hh" all return null, while "hh" and "hh.ru" are two keys sharing one label.
  const auto& table = builtin_job_sites();
  const std::pair<const char*, const char*> hits[] = {
      {"hh", "auth-hh"},     {"hh.ru", "auth-hh"},          {"hh.kz", "auth-hhkz"},
      {"habr", "auth-habr"}, {"linkedin", "auth-linkedin"}, {"superjob", "auth-sj"}};
  for (auto [key, label] : hits) {
    const JobSite* row = find_job_site(table, key);
    ASSERT_NE(row, nullptr) << key;
    EXPECT_EQ(row->window_label, label) << key;
  }
  for (const char* key : {"HH", "Habr", "hh ", " hh", "habr_career", "getmatch", "geekjob", "", "auth-hh"})
    EXPECT_EQ(find_job_site(table, key), nullptr) << key;
}

// The agent judges its pages by the same rule, against the same table.
TEST(JobSites, HostsBelongToASiteOnADotBoundary) {
  // Each row of the shared data file is [host, site suffixes, expected answer]. The file is found
  // relative to TOLVO_TEST_DATA.
  std::ifstream in(std::string(TOLVO_TEST_DATA) + "/../../../agent/tests/site_hosts.json");
  // Parsing with exceptions turned off makes a missing or broken file produce a discarded value,
  // which is_object rejects.
  auto table = json::parse(in, nullptr, false);
  ASSERT_TRUE(table.is_object());
  ASSERT_FALSE(table["cases"].empty());
  for (const auto& row : table["cases"])
    EXPECT_EQ(host_of_site(row[0].get<std::string>(), row[1].get<std::vector<std::string>>()), row[2].get<bool>())
        << row.dump();
}

TEST(JobSites, BuiltInRowsNameTheRealSites) {
  const auto& t = builtin_job_sites();
  // Rows are addressed by position below, so the table's order is part of what is checked.
  ASSERT_EQ(t.size(), 6u);
  const char* urls[] = {"https://hh.ru/account/login",    "https://hh.ru/account/login",
                        "https://hh.kz/account/login",    "https://career.habr.com/users/sign_in",
                        "https://www.linkedin.com/login", "https://www.superjob.ru/auth/"};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(t[i].sign_in_url, urls[i]);
    auto url = parse_url(t[i].sign_in_url);
    ASSERT_TRUE(url.ok());
    ASSERT_EQ(t[i].success_suffixes.size(), 1u);
    const std::string& host = *url->raw_host();
    const std::string& suffix = t[i].success_suffixes[0];
    // The sign-in host must end with the row's only success suffix. A suffix longer than the host
    // makes the unsigned subtraction wrap and substr throw, which also fails the test.
    EXPECT_EQ(host.substr(host.size() - suffix.size()), suffix) << "sign-in host outside its own site";
  }
  EXPECT_EQ(t[1].key, t[1].success_suffixes[0]);  // the domain keys are their sites' domains
  EXPECT_EQ(t[2].key, t[2].success_suffixes[0]);
  EXPECT_EQ(t[0].cookie_domains, (std::vector<std::string>{"hh.ru", "hhcdn.ru"}));
  EXPECT_EQ(t[2].cookie_domains, (std::vector<std::string>{"hh.kz", "hhcdn.ru"}));
  EXPECT_EQ(t[3].cookie_domains, (std::vector<std::string>{"career.habr.com", "habr.com"}));
  EXPECT_EQ(t[4].cookie_domains, (std::vector<std::string>{"linkedin.com", "licdn.com"}));
  EXPECT_EQ(t[5].cookie_domains, (std::vector<std::string>{"superjob.ru"}));
  // Without TOLVO_JOB_SITES the process uses these rows.
  if (!std::getenv("TOLVO_JOB_SITES")) {
    EXPECT_EQ(job_sites().size(), 6u);
    EXPECT_EQ(job_sites()[4].sign_in_url, t[4].sign_in_url);
  }
}

std::string row(const std::string& key, const std::string& label, const std::string& host,
                const std::string& extra = "") {
  return R"({"key":")" + key + R"(","window_label":")" + label + R"(","sign_in_url":"https://)" + host +
         R"(/login","success_suffixes":[")" + host + R"("],"cookie_domains":[")" + host + R"("])" + extra + "}";
}

std::string table_text(const std::string& second_row = "", const std::string& first_row = "") {
  // Six rows, with "hh" first and carrying an extra "api_url" member. Either of the first two rows
  // can be swapped for a malformed one while the others stay valid, which lets each error case
  // below isolate a single fault.
  return "[" + (first_row.empty() ? row("hh", "auth-hh", "a.test", R"(,"api_url":"http://127.0.0.1:1/")") : first_row) +
         "," + (second_row.empty() ? row("a.test", "auth-hh", "a.test") : second_row) + "," +
         row("b.test", "auth-hhkz", "b.test") + "," + row("habr", "auth-habr", "c.test") + "," +
         row("linkedin", "auth-linkedin", "d.test") + "," + row("superjob", "auth-sj", "e.test") + "]";
}

TEST(JobSites, TableFileReplacesTheRows) {
  // The default text, extra "api_url" member included, must be accepted.
  auto t = parse_job_sites(table_text());
  ASSERT_TRUE(t.ok()) << t.error();
  ASSERT_EQ(t->size(), 6u);
  EXPECT_EQ((*t)[1].key, "a.test");
  EXPECT_EQ((*t)[5].window_label, "auth-sj");
  EXPECT_EQ((*t)[0].sign_in_url, "https://a.test/login");
  // Five hosts come from six rows because the first two rows both use a.test, which appears once.
  EXPECT_EQ(job_site_hosts(*t), (std::vector<std::string>{"a.test", "b.test", "c.test", "d.test", "e.test"}));
}

// Rows are numbered from 1, and the first row's key must be exactly "hh".
TEST(JobSites, MalformedTableFilesAreRefusedWithAReason) {
  const std::pair<std::string, std::string> cases[] = {
      {"[", "not JSON"},
      {"{}", "expected an array of six rows"},
      {"[1,2,3]", "expected six rows, found 3"},
      {table_text("7"), "row 2 is not an object"},
      {table_text(
           R"({"window_label":"auth-hh","sign_in_url":"https://a/","success_suffixes":["a"],"cookie_domains":["a"]})"),
       "row 2: \"key\" must be a non-empty text"},
      {table_text(row("a.test", "", "a.test")), "row 2: \"window_label\" must be a non-empty text"},
      {table_text("", row("HH", "auth-hh", "a.test")), "row 1: key must be \"hh\", found \"HH\""},
      {table_text(
           R"({"key":"a.test","window_label":"auth-hh","sign_in_url":"http://a.test/","success_suffixes":["a"],"cookie_domains":["a"]})"),
       "row 2: \"sign_in_url\" must be an absolute https URL"},
      {table_text(
           R"({"key":"a.test","window_label":"auth-hh","sign_in_url":"https://a.test/","success_suffixes":[],"cookie_domains":["a"]})"),
       "row 2: \"success_suffixes\" must be a non-empty list of texts"},
      {table_text(
           R"({"key":"a.test","window_label":"auth-hh","sign_in_url":"https://a.test/","success_suffixes":[""],"cookie_domains":["a"]})"),
       "row 2: \"success_suffixes\""},
      {table_text(
           R"({"key":"a.test","window_label":"auth-hh","sign_in_url":"https://a.test/","success_suffixes":["a"],"cookie_domains":"a"})"),
       "row 2: \"cookie_domains\" must be a non-empty list of texts"},
  };
  for (const auto& [text, reason] : cases) {
    auto t = parse_job_sites(text);
    ASSERT_FALSE(t.ok()) << text;
    // Only the reason must appear within the error, so a prefix such as "row 2:
    // \"success_suffixes\"" matches whatever detail follows it.
    EXPECT_NE(t.error().find(reason), std::string::npos) << t.error();
  }
}

// What start-up does first; run in a child of its own by the test below.
TEST(JobSites, StartUpReadsTheTableFile) {
  // Skipped in a normal run. Only the child process launched below sets TOLVO_JOB_SITES, and there
  // load_job_sites is expected to end the process.
  if (!std::getenv("TOLVO_JOB_SITES")) GTEST_SKIP() << "runs in a child of MalformedFileStopsTheProgramAtStart";
  load_job_sites();
}

// The table is read at start-up, before any window: a bad file stops the program there,
// with one line.
TEST(JobSites, MalformedFileStopsTheProgramAtStart) {
  FakeApp fake;  // only for its temporary folder
  std::string path = fake.backend->root_dir() + "/sites.json";
  std::ofstream(path) << "[{\"key\":\"hh\"}]";
  // Re-runs this same test binary through /proc/<pid>/exe with only the start-up test selected.
  // "2>&1 >/dev/null" sends stderr into the pipe and discards stdout, so out holds just the error
  // line. The path is single-quoted for the shell.
  std::string cmd = "TOLVO_JOB_SITES='" + path + "' /proc/" + std::to_string(::getpid()) +
                    "/exe --gtest_filter=JobSites.StartUpReadsTheTableFile 2>&1 >/dev/null";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::array<char, 512> buf;
  while (fgets(buf.data(), buf.size(), p)) out += buf.data();
  // pclose returns the child's wait status. A normal exit with code 1 and exactly one line naming
  // the variable and the path are required.
  int status = pclose(p);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(out, "TOLVO_JOB_SITES (" + path + "): expected six rows, found 1\n");
  // A file that does not exist fails the same way, with the system's error text after "cannot
  // read:".
  std::string missing = fake.backend->root_dir() + "/none.json";
  cmd = "TOLVO_JOB_SITES='" + missing + "' /proc/" + std::to_string(::getpid()) +
        "/exe --gtest_filter=JobSites.StartUpReadsTheTableFile 2>&1 >/dev/null";
  p = popen(cmd.c_str(), "r");
  out.clear();
  while (fgets(buf.data(), buf.size(), p)) out += buf.data();
  status = pclose(p);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(out, "TOLVO_JOB_SITES (" + missing + "): cannot read: No such file or directory\n");
}

}  // namespace
}  // namespace tolvo
