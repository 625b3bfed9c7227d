// Cookie export: which cookies of the store belong to a site, the storage-state file's
// exact text, and the export against the fake backend's cookie store.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "signin/cookie_export.h"
#include "signin/signin_commands.h"
#include "signin/storage_state.h"
#include "support/json.h"
#include "unit/fake_backend.h"

namespace tolvo {
namespace {

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string rather
// than an error, so any text comparison against it then fails.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Sets value "v" and path "/". The defaults make a secure session cookie (no expiry) with SameSite
// "Lax", so each test sets only the fields it checks.
StoreCookie cookie(std::string name, std::string domain, std::optional<std::string> same_site = "Lax",
                   bool secure = true, std::optional<double> expires = std::nullopt) {
  StoreCookie c;
  c.name = std::move(name);
  c.value = "v";
  c.domain = std::move(domain);
  c.path = "/";
  c.expires = expires;
  c.secure = secure;
  c.same_site = std::move(same_site);
  return c;
}

// The cases require a match when the domain equals a listed site or ends in "." plus it, ignoring
// case and any number of leading dots. ".Spb.HH.Ru" and "..hh.ru" pass. "evilhh.ru" has no dot
// boundary, and "hh.ru.evil", "hh.rux" and bare "ru" are other names, so all fail. "" and "."
// never match.
TEST(CookieExport, DomainsMatchExactlyOrAsSubdomains) {
  const std::vector<std::string> hh = {"hh.ru", "hhcdn.ru"};
  const std::pair<const char*, bool> cases[] = {
      {"hh.ru", true},       {".hh.ru", true},     {"..hh.ru", true},      {"spb.hh.ru", true},
      {".Spb.HH.Ru", true},  {"hhcdn.ru", true},   {"img.hhcdn.ru", true}, {"evilhh.ru", false},
      {"hh.ru.evil", false}, {"xhhcdn.ru", false}, {"ru", false},          {"", false},
      {".", false},          {"hh.rux", false},
  };
  for (auto [domain, wanted] : cases) EXPECT_EQ(cookie_wanted(domain, hh), wanted) << domain;
}

TEST(CookieExport, StoreCookiesBecomeFileCookiesInStoreOrder) {
  // Cookie b's expires value is chosen to carry a fraction, so the check below shows the fraction
  // is kept. SameSite is expected to be spelled case-insensitively on input: "lax" becomes "Lax"
  // and "STRICT" becomes "Strict". "None" survives only on a secure cookie (c). An insecure "None"
  // (d), a missing value (e) and an unknown "weird" (f) all come out as "Lax".
  std::vector<StoreCookie> all = {
      cookie("a", ".hh.ru", "lax"),
      cookie("skip", "evilhh.ru"),
      cookie("b", "HH.ru", "STRICT", false, 1700000000.25),
      cookie("c", "m.hh.ru", "None", true),
      cookie("d", "hh.ru", "None", false),  // WebKit's reading of "no SameSite"
      cookie("e", "hhcdn.ru", std::nullopt),
      cookie("f", "hhcdn.ru", "weird"),
  };
  all[1].value = "x";
  // These set httpOnly and path off the defaults on cookie b, so the checks on got[1] show both
  // fields are copied through.
  all[2].http_only = true;
  all[2].path = "/p";
  auto got = filter_cookies(all, {"hh.ru", "hhcdn.ru"});
  // The off-site cookie is dropped, leaving six, and the survivors keep the store's order.
  ASSERT_EQ(got.size(), 6u);
  const std::pair<const char*, const char*> names[] = {{"a", "Lax"}, {"b", "Strict"}, {"c", "None"},
                                                       {"d", "Lax"}, {"e", "Lax"},    {"f", "Lax"}};
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].name, names[i].first);
    EXPECT_EQ(got[i].sameSite, names[i].second) << got[i].name;
  }
  // Domains keep their original spelling and leading dot; only the matching ignores case.
  EXPECT_EQ(got[0].domain, ".hh.ru");
  EXPECT_EQ(got[1].domain, "HH.ru");
  // A cookie with no expiry is written with expires -1.
  EXPECT_EQ(got[0].expires, -1);
  EXPECT_EQ(got[1].expires, 1700000000.25);
  EXPECT_TRUE(got[1].httpOnly);
  EXPECT_FALSE(got[1].secure);
  EXPECT_EQ(got[1].path, "/p");
}

// Each expected text is the shortest decimal that parses back to the same double. Whole values in
// ordinary range keep a ".0", e.g. 253402300799 becomes "253402300799.0". A value as large as 1e20
// switches to exponent form "1e+20".
TEST(CookieExport, ExpiresIsTheShortestDecimalThatReadsBack) {
  const std::pair<double, const char*> cases[] = {
      {-1, "-1.0"},
      {0, "0.0"},
      {1700000000, "1700000000.0"},
      {1700000000.5, "1700000000.5"},
      {0.1, "0.1"},
      {1781234567.123456, "1781234567.123456"},
      {1e20, "1e+20"},
      {253402300799.0, "253402300799.0"},
  };
  for (auto [v, text] : cases) EXPECT_EQ(format_expires(v), text) << v;
}

TEST(CookieExport, FileTextIsExact) {
  // An empty list still writes both arrays, indents by two spaces and ends without a newline.
  EXPECT_EQ(write_storage_state({}), "{\n  \"cookies\": [],\n  \"origins\": []\n}");
  ExportedCookie a{"sid", "a\"b\\c\x01\n", ".hh.ru", "/", -1, true, true, "None"};
  // The name and value hold valid multibyte UTF-8, which must pass through unescaped. The single
  // byte 0xff is not valid UTF-8 and must be replaced by the three bytes shown in the expected
  // text.
  ExportedCookie b{"имя", "значение \xff", "hh.ru", "/x", 1700000000.5, false, false, "Lax"};
  // Members follow a fixed order, and an expiry of -1 is written as -1.0.
  EXPECT_EQ(write_storage_state({a, b}),
            "{\n"
            "  \"cookies\": [\n"
            "    {\n"
            "      \"name\": \"sid\",\n"
            "      \"value\": \"a\\\"b\\\\c\\u0001\\n\",\n"
            "      \"domain\": \".hh.ru\",\n"
            "      \"path\": \"/\",\n"
            "      \"expires\": -1.0,\n"
            "      \"httpOnly\": true,\n"
            "      \"secure\": true,\n"
            "      \"sameSite\": \"None\"\n"
            "    },\n"
            "    {\n"
            "      \"name\": \"имя\",\n"
            "      \"value\": \"значение \xef\xbf\xbd\",\n"
            "      \"domain\": \"hh.ru\",\n"
            "      \"path\": \"/x\",\n"
            "      \"expires\": 1700000000.5,\n"
            "      \"httpOnly\": false,\n"
            "      \"secure\": false,\n"
            "      \"sameSite\": \"Lax\"\n"
            "    }\n"
            "  ],\n"
            "  \"origins\": []\n"
            "}");
}

TEST(CookieExport, EveryByteOfANameOrValueSurvivesAsJson) {
  std::string all_bytes;
  // Puts every byte from 1 to 127 in the name, so every control character, the quote and the
  // backslash must all round-trip; byte 0 is not included.
  for (int c = 1; c < 128; ++c) all_bytes += static_cast<char>(c);
  ExportedCookie c{all_bytes, "\xe2\x82\xac\xf0\x9f\x98\x80", "hh.ru", "/", 1.5, false, true, "Strict"};
  // parse_ordered_json keeps members in file order, which the key check below relies on.
  auto parsed = parse_ordered_json(write_storage_state({c}));
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ((*parsed)["cookies"][0]["name"], all_bytes);
  EXPECT_EQ((*parsed)["cookies"][0]["value"], "\xe2\x82\xac\xf0\x9f\x98\x80");
  EXPECT_EQ((*parsed)["cookies"][0]["expires"], 1.5);
  // The members keep the file's order.
  std::vector<std::string> keys;
  for (auto& [k, v] : (*parsed)["cookies"][0].items()) keys.push_back(k);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"name", "value", "domain", "path", "expires", "httpOnly", "secure", "sameSite"}));
}

TEST(CookieExport, ExportWritesOneFilePerKeyFromTheSharedWindow) {
  FakeApp fake;
  std::string dir = fake.backend->root_dir() + "/data/sessions";
  // "HH" fails the exact-key lookup before any window is looked at. "hh" is a known key, but no
  // auth-hh window exists yet. Neither failure may create the sessions directory.
  EXPECT_EQ(block_on(fake.app, export_cookies(fake.app, builtin_job_sites(), "HH", dir)).error(),
            "unsupported platform: HH");
  EXPECT_EQ(block_on(fake.app, export_cookies(fake.app, builtin_job_sites(), "hh", dir)).error(),
            "auth window not found: auth-hh");
  EXPECT_FALSE(std::filesystem::exists(dir));

  // "hh" and "hh.ru" share the label auth-hh, so one window serves both exports. Each key gets its
  // own file named after the key, and the text is identical because both read the same store.
  fake.backend->add_window("auth-hh");
  fake.backend->set_cookies({cookie("a", ".hh.ru"), cookie("b", "evilhh.ru"), cookie("c", "kz.hhcdn.ru")});
  auto first = block_on(fake.app, export_cookies(fake.app, builtin_job_sites(), "hh", dir));
  auto second = block_on(fake.app, export_cookies(fake.app, builtin_job_sites(), "hh.ru", dir));
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(*first, dir + "/auth-hh.json");
  EXPECT_EQ(*second, dir + "/auth-hh.ru.json");
  auto text = read_file(*first);
  EXPECT_EQ(text, read_file(*second));
  // The expected text is built by filtering the same cookies directly. The export therefore must
  // add nothing beyond filter_cookies and write_storage_state.
  EXPECT_EQ(text, write_storage_state(
                      filter_cookies({cookie("a", ".hh.ru"), cookie("c", "kz.hhcdn.ru")}, {"hh.ru", "hhcdn.ru"})));
  // Live session cookies: the user's alone.
  struct stat st;
  // Only the permission bits are compared: 0600 for the file and 0700 for the directory the export
  // created.
  ASSERT_EQ(::stat(first->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(fake.backend->windows(), (std::set<std::string>{"auth-hh"}));  // the export leaves it open

  // No wanted cookies: an empty list, and the old file is replaced whole.
  fake.backend->set_cookies({cookie("b", "evilhh.ru")});
  // The second export writes to the same path as the first one.
  ASSERT_TRUE(block_on(fake.app, export_cookies(fake.app, builtin_job_sites(), "hh", dir)).ok());
  // The directory scan that follows requires that no entry whose name contains ".tmp-" remains
  // after the replacement.
  EXPECT_EQ(read_file(*first), "{\n  \"cookies\": [],\n  \"origins\": []\n}");
  for (auto& e : std::filesystem::directory_iterator(dir))
    EXPECT_EQ(e.path().string().find(".tmp-"), std::string::npos) << e.path();
}

TEST(CookieExport, ThousandsOfCookiesMakeAValidFile) {
  FakeApp fake;
  fake.backend->add_window("auth-linkedin");
  std::vector<StoreCookie> many;
  // Builds 5000 cookies alternating between two hosts, both inside the "linkedin" row's cookie
  // domains, so every one should be kept.
  for (int i = 0; i < 5000; ++i) {
    auto c = cookie("n" + std::to_string(i), i % 2 ? "www.linkedin.com" : "static.licdn.com");
    // Each value starts with byte i % 32 (0 through 31, NUL included), then a fixed two-byte
    // sequence, then i % 7 copies of byte 0x80, which alone is not valid UTF-8. For example, i = 9
    // gives byte 9, the two bytes, then two 0x80 bytes.
    c.value = std::string(1, static_cast<char>(i % 32)) + "\xd1\x8f" + std::string(i % 7, '\x80');
    many.push_back(std::move(c));
  }
  fake.backend->set_cookies(many);
  auto path =
      block_on(fake.app, export_cookies(fake.app, builtin_job_sites(), "linkedin", fake.backend->root_dir() + "/s"));
  ASSERT_TRUE(path.ok()) << path.error();
  auto parsed = parse_json(read_file(*path));
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ((*parsed)["cookies"].size(), 5000u);
  // The last cookie still being n4999 shows store order holds to the end.
  EXPECT_EQ((*parsed)["cookies"][4999]["name"], "n4999");
}

// These helpers report failures as the system's error text, as checked for three cases: a
// directory where a file should go, a missing parent, and a plain file in the way of a directory
// path.
TEST(CookieExport, FailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
  FakeApp fake;
  std::string dir = fake.backend->root_dir() + "/w";
  ASSERT_TRUE(create_private_directories(dir).ok());
  ASSERT_TRUE(write_whole_file(dir + "/f.json", "old").ok());
  EXPECT_EQ(read_file(dir + "/f.json"), "old");
  std::filesystem::create_directory(dir + "/d.json");  // a path that cannot take a file
  auto r = write_whole_file(dir + "/d.json", "new");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Is a directory");
  auto missing = write_whole_file(dir + "/none/f.json", "x");
  EXPECT_EQ(missing.error(), "No such file or directory");
  // Creates "plain" as an ordinary file, so a directory cannot be made below it.
  std::ofstream(dir + "/plain") << "x";
  EXPECT_EQ(create_private_directories(dir + "/plain/sub").error(), "Not a directory");
  int entries = 0;
  // Counting the entries afterwards shows the failed writes left no temporary file behind.
  for (auto& e : std::filesystem::directory_iterator(dir)) ++entries, (void)e;
  EXPECT_EQ(entries, 3);  // f.json, d.json, plain
}

// The command through the fake: the sessions directory of the app's data folder.
TEST(CookieExport, CommandAnswersThePathOrTheExportsText) {
  FakeApp fake;
  // Starts the command on the app runtime's executor and blocks on the future, so each call has
  // finished before its result is checked. The platform is captured by value.
  auto run = [&](std::string platform) {
    return asio::co_spawn(
               fake.app.runtime().executor(),
               [&, platform]() -> asio::awaitable<std::optional<Result<ordered_json>>> {
                 AuthExportArgs args{platform};  // a named record: GCC 12 mishandles temporaries here
                 auto r = co_await auth_export_cookies(fake.app, std::move(args));
                 co_return r;
               },
               asio::use_future)
        .get();
  };
  // The command passes on the export's error texts unchanged; "getmatch" is not a key of the
  // built-in table.
  EXPECT_EQ(run("hh")->error(), "auth window not found: auth-hh");
  EXPECT_EQ(run("getmatch")->error(), "unsupported platform: getmatch");
  fake.backend->add_window("auth-sj");
  fake.backend->set_cookies({cookie("s", "www.superjob.ru")});
  // The "superjob" key uses window label auth-sj, yet its file is named after the key. The command
  // answers with that path as a JSON string.
  auto ok = run("superjob");
  ASSERT_TRUE(ok->ok()) << ok->error();
  EXPECT_EQ(ok->value(), ordered_json(fake.backend->root_dir() + "/data/sessions/auth-superjob.json"));
}

}  // namespace
}  // namespace tolvo
