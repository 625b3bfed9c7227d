// The URL parser against the web-platform-tests conformance data (every case, as a
// table), plus form-urlencoded reading and hostile input.
#include "support/url.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

namespace tolvo {
namespace {

nlohmann::json load(const std::string& name) {
  // Reads a file below TOLVO_TEST_DATA/url. If the file is missing, the EXPECT marks it, and parse
  // then throws on the empty text.
  std::ifstream file(std::string(TOLVO_TEST_DATA) + "/url/" + name, std::ios::binary);
  EXPECT_TRUE(file) << "missing test data " << name;
  std::stringstream text;
  text << file.rdbuf();
  return nlohmann::json::parse(text.str());
}

// No case of the data is exempt: every one must pass.
TEST(UrlParser, MatchesUrlTestData) {
  int cases = 0;
  for (const auto& c : load("urltestdata.json")) {
    // Skips bare strings in the data, which are the comments between cases.
    if (!c.is_object()) continue;  // comments
    ++cases;
    const std::string input = c["input"];
    SCOPED_TRACE("input: " + input + (c["base"].is_null() ? "" : " base: " + std::string(c["base"])));
    std::optional<Result<Url>> base;
    if (!c["base"].is_null()) base.emplace(parse_url(std::string(c["base"])));
    // A base that fails to parse makes the input fail too, which must agree with a case marked
    // failure.
    Result<Url> url =
        base && !base->ok() ? Result<Url>(fail("bad base")) : parse_url(input, base ? &base->value() : nullptr);
    if (c.value("failure", false)) {
      EXPECT_FALSE(url.ok()) << "parsed as " << url->href();
      continue;
    }
    ASSERT_TRUE(url.ok()) << url.error();
    EXPECT_EQ(url->href(), c["href"]);
    // Origin is compared only where the data gives one.
    if (c.contains("origin")) {
      EXPECT_EQ(url->origin(), c["origin"]);
    }
    EXPECT_EQ(url->protocol(), c["protocol"]);
    EXPECT_EQ(url->username(), c["username"]);
    EXPECT_EQ(url->password(), c["password"]);
    EXPECT_EQ(url->host(), c["host"]);
    EXPECT_EQ(url->hostname(), c["hostname"]);
    EXPECT_EQ(url->port(), c["port"]);
    EXPECT_EQ(url->pathname(), c["pathname"]);
    EXPECT_EQ(url->search(), c["search"]);
    EXPECT_EQ(url->hash(), c["hash"]);
    // What the serializer writes reads back as the same record.
    auto again = parse_url(url->href());
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(again->href(), url->href());
  }
  // The lower bound keeps a truncated or wrong data file from passing with only a few cases.
  EXPECT_GT(cases, 800);
}

TEST(UrlParser, MatchesToAsciiData) {
  int cases = 0;
  for (const auto& c : load("toascii.json")) {
    if (!c.is_object()) continue;
    ++cases;
    const std::string input = c["input"];
    SCOPED_TRACE("host: " + input);
    auto url = parse_url("https://" + input + "/x");
    if (c["output"].is_null()) {
      EXPECT_FALSE(url.ok()) << "parsed as " << url->href();
      continue;
    }
    ASSERT_TRUE(url.ok()) << url.error();
    EXPECT_EQ(url->host(), c["output"]);
    EXPECT_EQ(url->hostname(), c["output"]);
    EXPECT_EQ(url->pathname(), "/x");
    EXPECT_EQ(url->href(), "https://" + std::string(c["output"]) + "/x");
  }
  EXPECT_GT(cases, 80);
}

TEST(UrlParser, LookalikeHostsReadAsTheWebViewReadsThem) {
  struct Case {
    const char* input;
    const char* hostname;
  } cases[] = {
      {"https://evil.example\\@hh.ru/", "evil.example"},
      {"https://hh.ru.evil.example/", "hh.ru.evil.example"},
      {"https://hh.ru@evil.example/", "evil.example"},
      {"https://evil.example#@hh.ru/", "evil.example"},
      {"https://HH.RU./", "hh.ru."},
      {"https://xn--80ak6aa92e.com/", "xn--80ak6aa92e.com"},
      {"https://\xD0\xB0pple.com/", "xn--pple-43d.com"},  // Cyrillic a
  };
  for (const auto& c : cases) {
    auto url = parse_url(c.input);
    ASSERT_TRUE(url.ok()) << c.input;
    EXPECT_EQ(url->hostname(), c.hostname) << c.input;
  }
}

TEST(UrlParser, FailureCarriesAShortReason) {
  struct Case {
    const char* input;
    const char* reason;
  } cases[] = {
      {"no scheme here", "missing scheme"},
      {"https://exa mple.com/", "invalid host"},
      {"http://example.com:99999/", "invalid port"},
      {"http://[1:2::3::4]/", "invalid IPv6 address"},
      {"http://1.2.3.256/", "invalid IPv4 address"},
      {"https://\xE2\x80\x8D.example/", "invalid domain"},
      {"http://user@/", "missing host"},
  };
  for (const auto& c : cases) {
    auto url = parse_url(c.input);
    ASSERT_FALSE(url.ok()) << c.input;
    EXPECT_EQ(url.error(), c.reason) << c.input;
  }
}

TEST(UrlParser, DeepLinkParts) {
  // The scheme is lowered, while the host of a non-special scheme keeps its case, and the query
  // stays percent-encoded.
  auto url = parse_url("TOLVO://auth?token=t0k&email=a%40b.example");
  ASSERT_TRUE(url.ok());
  UrlParts parts = url_parts(*url);
  EXPECT_EQ(parts.scheme, "tolvo");
  EXPECT_EQ(parts.host, "auth");
  EXPECT_EQ(parts.query, "token=t0k&email=a%40b.example");
  EXPECT_EQ(url->href(), "tolvo://auth?token=t0k&email=a%40b.example");

  auto upper = parse_url("tolvo://AUTH?token=1");  // a non-special host keeps its case
  ASSERT_TRUE(upper.ok());
  EXPECT_EQ(url_parts(*upper).host, "AUTH");

  // Without "//" there is no host, and without "?" the query is absent rather than empty.
  auto no_host = parse_url("tolvo:auth?token=1");
  ASSERT_TRUE(no_host.ok());
  EXPECT_EQ(url_parts(*no_host).host, std::nullopt);
  auto no_query = parse_url("tolvo://auth");
  ASSERT_TRUE(no_query.ok());
  EXPECT_EQ(url_parts(*no_query).query, std::nullopt);
}

TEST(UrlParser, FormUrlencodedPairs) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* input;
    Pairs pairs;
  } cases[] = {
      {"token=abc&email=a%40b.example", {{"token", "abc"}, {"email", "a@b.example"}}},
      {"a+b=c+d%2B", {{"a b", "c d+"}}},
      {"&&x&=y&z=", {{"x", ""}, {"", "y"}, {"z", ""}}},
      {"k=%zz%4", {{"k", "%zz%4"}}},
      {"k=%FF%C3%A9", {{"k", "\xEF\xBF\xBD\xC3\xA9"}}},
      {"a=1=2&a=3", {{"a", "1=2"}, {"a", "3"}}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_query_pairs(c.input), c.pairs) << c.input;
}

TEST(UrlParser, HostileInputGivesARecordOrAFailure) {
  // The explicit length 11 keeps the embedded byte 0 in the string.
  std::string nul("http://a/\0b", 11);
  std::string many_dots = "http://" + std::string(10000, '.') + "a/";
  std::string dotdots;
  for (int i = 0; i < 100000; ++i) dotdots += "../";
  std::string long_label = "http://";
  for (int i = 0; i < 100000; ++i) long_label += "\xE4\xB8\x80";  // one CJK letter, repeated
  std::string distinct = "http://";
  // Encodes 20000 consecutive code points as three-byte UTF-8 by hand: a lead byte 0xE0 with the
  // top four bits, then two continuation bytes with six bits each. For example, 0x4E00 gives 0xE4
  // 0xB8 0x80.
  for (char32_t cp = 0x4E00; cp < 0x4E00 + 20000; ++cp) {
    distinct += static_cast<char>(0xE0 | (cp >> 12));
    distinct += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    distinct += static_cast<char>(0x80 | (cp & 0x3F));
  }
  std::string punycode = "http://xn--" + std::string(1 << 20, 'a') + "/";
  // Each input must give either a record or a failure. The href is compared only where one is
  // given: 5000 zeros before 80 read as port 80, which is http's default and so is dropped, and
  // 100000 "../" cannot climb above the root.
  struct Case {
    std::string input;
    bool ok;
    std::string href = {};  // checked where given
  } cases[] = {
      {"http://a/\xFF\xFE?\xC3#\xED\xA0\x80", true,
       "http://a/%EF%BF%BD%EF%BF%BD?%EF%BF%BD#%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
      {"http://\xFF/", false},
      {nul, true, "http://a/%00b"},
      {"http://a" + std::string(1 << 20, 'B') + "/", true, "http://a" + std::string(1 << 20, 'b') + "/"},
      {many_dots, true},
      {"http://1." + std::string(10000, '.') + "1/", false},
      {"http://a:" + std::string(5000, '9') + "/", false},
      {"http://a:" + std::string(5000, '0') + "80/", true, "http://a/"},
      {"http://a/" + dotdots, true, "http://a/"},
      {long_label, true},
      {distinct, true},
      {punycode, true},                                             // ASCII hosts are taken as they are
      {"http://\xC3\xA9.xn--" + std::string(1 << 18, 'a'), false},  // U+0080, many times over
      {"http://[" + std::string(100000, ':') + "]/", false},
      {"http://" + std::string(100000, '@') + "a/", true},
  };
  for (const auto& c : cases) {
    auto url = parse_url(c.input);
    // Prints only the first 40 characters, since several inputs are about a megabyte long.
    ASSERT_EQ(url.ok(), c.ok) << c.input.substr(0, 40);
    if (!c.href.empty()) {
      EXPECT_EQ(url->href(), c.href) << c.input.substr(0, 40);
    }
  }
  // The path clamps at the root, so "b" after all the "../" segments leaves "/b".
  auto up = parse_url("http://a/" + dotdots + "b");
  ASSERT_TRUE(up.ok());
  EXPECT_EQ(up->pathname(), "/b");
}

}  // namespace
}  // namespace tolvo
