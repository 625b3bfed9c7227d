/*
 * Pins the behaviour of the JSON helpers: what parse_json accepts and the error texts it gives,
 * the one-pass compact_sorted_text writer measured against parsing and then writing, ordered
 * parsing, and the writers' key order, escaping and handling of invalid UTF-8. Each table drives
 * one helper and compares either the exact compact text or a fragment of the error. The one-pass
 * writer must agree byte for byte with write_compact of the parsed value, and must return no value
 * for any input it does not handle itself.
 */
#include "support/json.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvo {
namespace {

struct ParseCase {
  std::string input;
  std::string expected;  // compact text of the value, or a part of the error
  bool ok;
};

TEST(Json, ParsesOrRefusesEachInput) {
  // Exactly json_depth_limit nested arrays are accepted; too_deep adds one more level and gets the
  // depth error, whose text names 128 levels.
  const std::string deepest = std::string(json_depth_limit, '[') + std::string(json_depth_limit, ']');
  const std::string too_deep = "[" + deepest + "]";
  // A million '[' fails on depth rather than running out of stack, while 100,000 '{' fails as a
  // syntax error because the second '{' stands where a key string must be. Integers keep exact
  // 64-bit values from the signed minimum up to the unsigned maximum, and a NUL after a valid
  // document is reported as such, not as trailing text.
  const ParseCase cases[] = {
      {R"({"b":1,"a":{"d":[true,null],"c":"x"}})", R"({"a":{"c":"x","d":[true,null]},"b":1})", true},
      {R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})", true},  // the last repeat wins
      {" \n\t[1, -2, 1.5, 0.1, 1e300] ", "[1,-2,1.5,0.1,1e+300]", true},
      {"18446744073709551615", "18446744073709551615", true},
      {"-9223372036854775808", "-9223372036854775808", true},
      // Beyond 64 bits an integer becomes the nearest double, as in the page.
      {"18446744073709551616", "1.8446744073709552e+19", true},
      {"-9223372036854775809", "-9.223372036854776e+18", true},
      {"\"\\u00e9\\ud83d\\ude00\xc3\xa9\"", "\"\xc3\xa9\xf0\x9f\x98\x80\xc3\xa9\"", true},
      {deepest, deepest, true},
      {too_deep, "JSON nested deeper than 128 levels", false},
      {std::string(1'000'000, '['), "JSON nested deeper than 128 levels", false},
      {std::string(100'000, '{'), "parse error", false},
      {"1e400", "number overflow parsing '1e400'", false},
      {"-1e400", "number overflow", false},
      {"\"\xff\"", "ill-formed UTF-8", false},
      {"\"\xc0\xaf\"", "ill-formed UTF-8", false},      // overlong "/"
      {"\"\xed\xa0\x80\"", "ill-formed UTF-8", false},  // a surrogate as bytes
      {"\"\\ud800\"", "surrogate", false},              // a lone surrogate escape
      {"\"\\udc00x\"", "surrogate", false},
      {"\xff", "parse error", false},
      {"", "unexpected end of input", false},
      {"{} x", "expected end of input", false},
      {std::string("{\"a\":1}\0garbage", 16), "NUL byte", false},
      {"{\"a\":1,}", "parse error", false},
      {"[1] // c", "parse error", false},
      {"NaN", "parse error", false},
      {std::string("\"a\0b\"", 5), "NUL byte", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input.substr(0, 80));
    auto parsed = parse_json(c.input);
    // On an unexpected outcome, the message shows the parsed text or the error, whichever there
    // is.
    ASSERT_EQ(parsed.ok(), c.ok) << (parsed ? write_compact(*parsed) : parsed.error());
    if (c.ok) {
      EXPECT_EQ(write_compact(*parsed), c.expected);
    } else {
      // The error must contain the expected fragment, must not carry the json library's exception
      // prefix, and must already be valid UTF-8, since it may quote the bad input.
      EXPECT_NE(parsed.error().find(c.expected), std::string::npos) << parsed.error();
      EXPECT_EQ(parsed.error().find("json.exception"), std::string::npos) << parsed.error();
      EXPECT_EQ(to_valid_utf8(parsed.error()), parsed.error());
    }
  }
}

TEST(Json, OnePassWriterGivesTheWritersTextOrLeavesItToTheReader) {
  // One level below the limit: the one-pass writer takes this, but the same text inside one more
  // array is left to the reader, although parse_json accepts it.
  const std::string deep = std::string(json_depth_limit - 1, '[') + std::string(json_depth_limit - 1, ']');
  // A one-mebibyte value that the kept buffers must grow for before the short texts that follow.
  const std::string big(1 << 20, 'x');
  // Taken in one pass: the text of the value as the writer writes it.
  const std::string taken[] = {
      R"({"type":"info","n":7,"pad":"xx"})",
      R"( {"b" : 1 , "a" : { "d" : [ true , null , false ] , "c" : "x" } } )",
      R"({"a":1,"b":2,"a":3,"a":{"z":0,"y":-12}})",
      R"({"\u0001":1,"\n":2,"a\"b":3,"a\\b":4})",
      "{\"\xc3\xa9\":1,\"z\":2,\"\xe2\x80\xa8\":[\"\\t\\r\\b\\f\\u001f\\\"\"]}",
      R"([[],{},"",0,-1,123456789012345678,-123456789012345678])",
      "{\"type\":\"info\",\"pad\":\"" + big + "\",\"n\":1}",
      deep,
      "\"\x7f\"",
  };
  // Buffers kept from one text to the next, a long one among short ones, as a reader keeps them.
  CompactText kept;
  // Each text is written twice, once fresh and once into the kept buffers, and both must match
  // write_compact of the parsed value.
  for (const auto& t : taken) {
    SCOPED_TRACE(t.substr(0, 80));
    auto fast = compact_sorted_text(t);
    ASSERT_TRUE(fast.has_value());
    auto parsed = parse_json(t);
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(*fast, write_compact(*parsed));
    // kept is reused across iterations, so the texts after the large one also check that nothing
    // left in the buffers leaks into the result.
    ASSERT_TRUE(compact_sorted_text(t, kept));
    EXPECT_EQ(kept.text, *fast);
  }
  // Left to the reader: valid or not, these need it.
  const std::string left[] = {
      "1.5",
      "1e3",
      "-0",
      "1234567890123456789",
      R"("\/")",
      R"("\u00e9")",
      R"("\u001F")",
      R"("\u000a")",
      R"("\ud83d\ude00")",
      "[" + deep + "]",
      "",
      "{} x",
      "{\"a\":1,}",
      "[01]",
      "\"\xff\"",
      "\"a\tb\"",
      std::string("[1,\0]", 5),
      "tru",
      "nul",
      "{\"a\" 1}",
      "[1 2]",
      "\"abc",
  };
  for (const auto& t : left) {
    SCOPED_TRACE(t.substr(0, 80));
    EXPECT_FALSE(compact_sorted_text(t).has_value());
  }
  // [[1]] is two levels deep: a limit of 2 declines it and a limit of 3 takes it, so the writer
  // accepts only depths strictly below its limit.
  EXPECT_FALSE(compact_sorted_text("[[1]]", 2).has_value());
  EXPECT_EQ(compact_sorted_text("[[1]]", 3), "[[1]]");
}

TEST(Json, OrderedParseKeepsFirstPlaceAndLastValue) {
  // The repeated "b" keeps its first place but takes its last value, 3.
  auto parsed = parse_ordered_json(R"({"b":1,"a":{"z":1,"y":2},"b":3})");
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(write_compact(*parsed), R"({"b":3,"a":{"z":1,"y":2}})");
  // The depth limit applies to ordered parsing too: 200 levels are refused.
  EXPECT_FALSE(parse_ordered_json(std::string(200, '[')).ok());
}

TEST(Json, SortedWriterSortsByByteAtEveryDepthAlsoInsidePassedValues) {
  // A value built in insertion order (as the page's objects arrive in a record)
  // comes out sorted once it is part of a json value.
  ordered_json passed = {{"z", 1}, {"\xc3\xa9", 2}, {"a", {{"y", 1}, {"b", {{"d", 1}, {"c", 2}}}}}, {"Z", 3}};
  // Putting the ordered value into a json value sorts it at every depth by byte, so "Z" comes
  // before "a" and "z", and the key whose first byte is at or above 0x80 comes last.
  json message = {{"kind", "start"}, {"resume", passed}, {"apiUrl", "u"}};
  EXPECT_EQ(write_compact(message),
            "{\"apiUrl\":\"u\",\"kind\":\"start\",\"resume\":{\"Z\":3,\"a\":{\"b\":{\"c\":2,\"d\":1},\"y\":1},"
            "\"z\":1,\"\xc3\xa9\":2}}");
  // Written on its own, the ordered value keeps its insertion order.
  EXPECT_EQ(write_compact(passed), "{\"z\":1,\"\xc3\xa9\":2,\"a\":{\"y\":1,\"b\":{\"d\":1,\"c\":2}},\"Z\":3}");
}

TEST(Json, WritersEscapeOnlyWhatJsonRequires) {
  json text = std::string("q\" b\\ \b\t\n\f\r \x01\x1f\x7f /\xc3\xa9");
  EXPECT_EQ(write_compact(text), "\"q\\\" b\\\\ \\b\\t\\n\\f\\r \\u0001\\u001f\x7f /\xc3\xa9\"");
}

TEST(Json, PrettyWritersIndentByTwoSpaces) {
  // Two-space indent, ": " after keys, and empty containers written as {} and []; converting to
  // json sorts the keys before the second write.
  ordered_json reply = {{"path", "/p"}, {"list", {1, json::object(), json::array()}}, {"obj", {{"b", 1}}}};
  EXPECT_EQ(write_pretty(reply),
            "{\n  \"path\": \"/p\",\n  \"list\": [\n    1,\n    {},\n    []\n  ],\n  \"obj\": {\n    \"b\": 1\n  }\n}");
  json sorted = reply;
  EXPECT_EQ(write_pretty(sorted),
            "{\n  \"list\": [\n    1,\n    {},\n    []\n  ],\n  \"obj\": {\n    \"b\": 1\n  },\n  \"path\": \"/p\"\n}");
}

TEST(Json, WritersReplaceInvalidUtf8InsteadOfThrowing) {
  // A lone 0xff and a truncated lead byte at the very end, each to become one replacement
  // character.
  const std::string bad =
      "a\xff"
      "b\xc3";
  // Invalid bytes appear in both the key and the value, so both are repaired.
  json j = {{bad, bad}};
  ordered_json o = {{bad, bad}};
  const std::string expected =
      "{\"a\xef\xbf\xbd"
      "b\xef\xbf\xbd\":\"a\xef\xbf\xbd"
      "b\xef\xbf\xbd\"}";
  EXPECT_EQ(write_compact(j), expected);
  EXPECT_EQ(write_compact(o), expected);
  EXPECT_NO_THROW((void)write_pretty(j));
  EXPECT_NO_THROW((void)write_pretty(o));
}

TEST(Json, ToValidUtf8ReplacesEachBadByte) {
  // Each byte of an invalid sequence is replaced on its own: two for the overlong pair, three for
  // the encoded surrogate, four above the code-point range, and two for the cut-short ending.
  const std::pair<std::string, std::string> cases[] = {
      {"plain \xc3\xa9 \xf0\x9f\x98\x80", "plain \xc3\xa9 \xf0\x9f\x98\x80"},
      {"\xff", "\xef\xbf\xbd"},
      {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},                                  // overlong
      {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},                  // surrogate
      {"\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // above U+10FFFF
      {"ab\xe2\x82", "ab\xef\xbf\xbd\xef\xbf\xbd"},                              // cut short
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(to_valid_utf8(in), out);
}

}  // namespace
}  // namespace tolvo
