/*
 * Checks read_args for every command's argument record. A case's JSON text is parsed, passed with
 * the command name to a reader built by reader<R>(), and the record read is written back by
 * shown() as compact JSON with set fields only, in a fixed order. A failure yields the full
 * rejection text instead, and each case compares one of the two exactly. This pins how null and
 * absent fields are treated, both the object and array forms, and the exact wording of type,
 * value, length and missing-field errors.
 */
#include "shell/args.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace tolvo {
namespace {

// A read record as text: set fields only, so an empty optional shows as missing.
template <class T>
void put(ordered_json& out, const char* name, const std::optional<T>& v) {
  // An empty optional leaves its key out, so a null input and an absent key read the same.
  if (v) out[name] = *v;
}
template <class T>
void put(ordered_json& out, const char* name, const T& v) {
  // Fields that are not optional are always written; overload resolution sends optionals to the
  // more specialized version above.
  out[name] = v;
}

// The order of fields here sets the order of keys in the expected text. It matches the array
// form's positions, as the nine-element case shows: position 2 is sessionToken and position 9 is
// engine.
ordered_json shown(const StartArgs& a) {
  ordered_json o = ordered_json::object();
  put(o, "apiUrl", a.apiUrl);
  put(o, "sessionToken", a.sessionToken);
  put(o, "resume", a.resume);
  put(o, "profile", a.profile);
  put(o, "platforms", a.platforms);
  put(o, "apply", a.apply);
  put(o, "cycleIntervalMs", a.cycleIntervalMs);
  put(o, "maxPerCycle", a.maxPerCycle);
  put(o, "engine", a.engine);
  return o;
}
ordered_json shown(const ProbeArgs& a) {
  ordered_json o = ordered_json::object();
  put(o, "target", a.target);
  put(o, "baseUrl", a.baseUrl);
  return o;
}
ordered_json shown(const AuthOpenArgs& a) { return {{"platform", a.platform}}; }
ordered_json shown(const ConnectArgs& a) { return {{"platform", a.platform}}; }
ordered_json shown(const AuthExportArgs& a) { return {{"platform", a.platform}}; }
ordered_json shown(const AuthStartArgs& a) { return {{"platforms", a.platforms}}; }

using Reader = std::function<Result<std::string>(std::string_view, const std::optional<json>&)>;

// Wraps read_args<R> and shown() in one function type, so cases for different records share a
// single table; errors from read_args pass through unchanged.
template <class R>
Reader reader() {
  return [](std::string_view command, const std::optional<json>& payload) -> Result<std::string> {
    auto r = read_args<R>(command, payload);
    if (!r) return fail(r.error());
    return write_compact(shown(*r));
  };
}

struct Case {
  const char* command;
  Reader read;
  // With nullopt the reader gets no JSON at all, which read_args reports as a bytes payload.
  std::optional<std::string> payload;  // JSON text; none for a bytes payload
  bool ok;
  std::string expected;  // the record read, or the full rejection text
};

// Every rejection is prefixed with the command name, for example rejected("agent_connect",
// "missing field `platform`").
std::string rejected(const char* command, const std::string& reason) {
  return std::string("invalid args `args` for command `") + command + "`: " + reason;
}

// start() builds a payload from the four required fields plus any extra members. start_read is
// what shown() prints for it; resume's keys come out as "a","b" because json sorts them.
const std::string start_base = R"("apiUrl":"http://api","resume":{"b":1,"a":2},"profile":"p","platforms":["hh"])";
std::string start(const std::string& more) {
  return R"({"args":{)" + start_base + (more.empty() ? "" : "," + more) + "}}";
}
const std::string start_read = R"({"apiUrl":"http://api","resume":{"a":2,"b":1},"profile":"p","platforms":["hh"]})";
// Drops start_read's closing brace so that extra expected fields can be appended.
std::string start_with(const std::string& more) {
  return start_read.substr(0, start_read.size() - 1) + "," + more + "}";
}

TEST(Args, ReadsEachRecordByTheRules) {
  const auto S = reader<StartArgs>();
  const auto P = reader<ProbeArgs>();
  const auto C = reader<ConnectArgs>();
  const auto O = reader<AuthOpenArgs>();
  const auto E = reader<AuthExportArgs>();
  const auto A = reader<AuthStartArgs>();
  const char* s = "agent_start";
  const char* p = "probe_local_models";
  const char* c = "agent_connect";
  // 18446744073709551616, one past the u64 limit, is parsed as floating point, so it fails as a
  // type error rather than a value error. 2.0 fails too, even though it is integral. Keys are
  // matched case-sensitively, so "ApiUrl" and "apiurl" count as unknown or missing. The StartArgs
  // array form must have exactly nine elements, while a ConnectArgs array that is too long gets
  // the "fewer elements" wording.
  const Case cases[] = {
      // StartArgs: optional fields left out stay empty; null counts as left out.
      {s, S, start(""), true, start_read},
      {s, S, start(R"("sessionToken":null,"apply":null,"cycleIntervalMs":null,"maxPerCycle":null,"engine":null)"), true,
       start_read},
      {s, S, start(R"("sessionToken":"t","apply":true,"cycleIntervalMs":1000,"maxPerCycle":3,"engine":{"k":[1]})"),
       true,
       R"({"apiUrl":"http://api","sessionToken":"t","resume":{"a":2,"b":1},"profile":"p","platforms":["hh"],)"
       R"("apply":true,"cycleIntervalMs":1000,"maxPerCycle":3,"engine":{"k":[1]}})"},
      {s, S, start(R"("cycleIntervalMs":18446744073709551615,"maxPerCycle":4294967295)"), true,
       start_with(R"("cycleIntervalMs":18446744073709551615,"maxPerCycle":4294967295)")},
      {s, S, start(R"("cycleIntervalMs":0,"engine":false)"), true, start_with(R"("cycleIntervalMs":0,"engine":false)")},
      {s, S, start(R"("zzz":{"deep":[1]},"ApiUrl":5,"APPLY":"x")"), true, start_read},  // other members ignored
      {s, S, R"({"args":{"apiUrl":"u","resume":null,"profile":null,"platforms":[]}})", true,
       R"({"apiUrl":"u","resume":null,"profile":null,"platforms":[]})"},
      {s, S, R"({"args":["u",null,1,2,["hh","habr"],false,5,6,null],"other":1})", true,
       R"({"apiUrl":"u","resume":1,"profile":2,"platforms":["hh","habr"],"apply":false,"cycleIntervalMs":5,"maxPerCycle":6})"},
      {s, S, start(R"("cycleIntervalMs":1.5)"), false, rejected(s, "invalid type: floating point `1.5`, expected u64")},
      {s, S, start(R"("cycleIntervalMs":-1)"), false, rejected(s, "invalid value: integer `-1`, expected u64")},
      {s, S, start(R"("cycleIntervalMs":18446744073709551616)"), false,
       rejected(s, "invalid type: floating point `1.8446744073709552e+19`, expected u64")},
      {s, S, start(R"("cycleIntervalMs":2.0)"), false, rejected(s, "invalid type: floating point `2.0`, expected u64")},
      {s, S, start(R"("cycleIntervalMs":"1000")"), false, rejected(s, "invalid type: string \"1000\", expected u64")},
      {s, S, start(R"("maxPerCycle":4294967296)"), false,
       rejected(s, "invalid value: integer `4294967296`, expected u32")},
      {s, S, start(R"("maxPerCycle":-5)"), false, rejected(s, "invalid value: integer `-5`, expected u32")},
      {s, S, start(R"("apply":"x")"), false, rejected(s, "invalid type: string \"x\", expected a boolean")},
      {s, S, start(R"("apply":0)"), false, rejected(s, "invalid type: integer `0`, expected a boolean")},
      {s, S, start(R"("sessionToken":7)"), false, rejected(s, "invalid type: integer `7`, expected a string")},
      {s, S, R"({"args":{"apiUrl":null,"resume":1,"profile":1,"platforms":[]}})", false,
       rejected(s, "invalid type: null, expected a string")},
      {s, S, R"({"args":{"apiUrl":{},"resume":1,"profile":1,"platforms":[]}})", false,
       rejected(s, "invalid type: map, expected a string")},
      {s, S, R"({"args":{"apiUrl":[],"resume":1,"profile":1,"platforms":[]}})", false,
       rejected(s, "invalid type: sequence, expected a string")},
      {s, S, R"({"args":{"apiUrl":true,"resume":1,"profile":1,"platforms":[]}})", false,
       rejected(s, "invalid type: boolean `true`, expected a string")},
      {s, S, R"({"args":{"apiUrl":"u","resume":1,"profile":1,"platforms":null}})", false,
       rejected(s, "invalid type: null, expected a sequence")},
      {s, S, R"({"args":{"apiUrl":"u","resume":1,"profile":1,"platforms":"hh"}})", false,
       rejected(s, "invalid type: string \"hh\", expected a sequence")},
      {s, S, R"({"args":{"apiUrl":"u","resume":1,"profile":1,"platforms":["hh",1]}})", false,
       rejected(s, "invalid type: integer `1`, expected a string")},
      {s, S, R"({"args":{"apiUrl":"u","profile":1,"platforms":[]}})", false, rejected(s, "missing field `resume`")},
      {s, S, R"({"args":{"apiUrl":"u","resume":1,"platforms":[]}})", false, rejected(s, "missing field `profile`")},
      {s, S, R"({"args":{}})", false, rejected(s, "missing field `apiUrl`")},  // the first missing one
      {s, S, R"({"args":{"apiurl":"u","resume":1,"profile":1,"platforms":[]}})", false,
       rejected(s, "missing field `apiUrl`")},
      {s, S, R"({"args":{"apiUrl":5}})", false, rejected(s, "invalid type: integer `5`, expected a string")},
      {s, S, R"({"args":["u",null,1,2]})", false,
       rejected(s, "invalid length 4, expected struct StartArgs with 9 elements")},
      {s, S, R"({"args":[]})", false, rejected(s, "invalid length 0, expected struct StartArgs with 9 elements")},
      {s, S, R"({"args":null})", false, rejected(s, "invalid type: null, expected struct StartArgs")},
      {s, S, R"({"args":"a\"b\n\u0001"})", false,
       rejected(s, "invalid type: string \"a\\\"b\\n\\u{1}\", expected struct StartArgs")},
      {s, S, R"({"args":-3})", false, rejected(s, "invalid type: integer `-3`, expected struct StartArgs")},
      {s, S, R"({"args":0.25})", false, rejected(s, "invalid type: floating point `0.25`, expected struct StartArgs")},
      {s, S, R"({"Args":{}})", false, rejected(s, "command agent_start missing required key args")},
      // ConnectArgs: object and array form.
      {c, C, R"({"args":{"platform":"hh"}})", true, R"({"platform":"hh"})"},
      {c, C, R"({"args":["hh"]})", true, R"({"platform":"hh"})"},
      {c, C, R"({"args":{}})", false, rejected(c, "missing field `platform`")},
      {c, C, R"({"args":{"platform":null}})", false, rejected(c, "invalid type: null, expected a string")},
      {c, C, R"({"args":[]})", false, rejected(c, "invalid length 0, expected struct ConnectArgs with 1 element")},
      {c, C, R"({"args":["hh","habr"]})", false, rejected(c, "invalid length 2, expected fewer elements in array")},
      {c, C, R"({"args":[1,2]})", false, rejected(c, "invalid type: integer `1`, expected a string")},
      {c, C, R"({"args":[null]})", false, rejected(c, "invalid type: null, expected a string")},
      {c, C, R"({"args":false})", false, rejected(c, "invalid type: boolean `false`, expected struct ConnectArgs")},
      // The payload itself.
      {p, P, R"({})", false, rejected(p, "command probe_local_models missing required key args")},
      {p, P, R"(null)", false, rejected(p, "command probe_local_models missing required key args")},
      {p, P, R"([{"target":"x"}])", false, rejected(p, "command probe_local_models missing required key args")},
      {p, P, std::nullopt, false,
       rejected(p, "command probe_local_models expected a value for key args but the IPC call used a bytes payload")},
      // ProbeArgs: baseUrl left out and null are both none.
      {p, P, R"({"args":{"target":"ollama"}})", true, R"({"target":"ollama"})"},
      {p, P, R"({"args":{"target":"ollama","baseUrl":null}})", true, R"({"target":"ollama"})"},
      {p, P, R"({"args":["lmstudio","http://127.0.0.1:1234"]})", true,
       R"({"target":"lmstudio","baseUrl":"http://127.0.0.1:1234"})"},
      {p, P, R"({"args":["lmstudio"]})", false,
       rejected(p, "invalid length 1, expected struct ProbeArgs with 2 elements")},
      {p, P, R"({"args":{"baseUrl":"x"}})", false, rejected(p, "missing field `target`")},
      // The one-field records.
      {"auth_open_window", O, R"({"args":{"platform":"linkedin"}})", true, R"({"platform":"linkedin"})"},
      {"auth_open_window", O, R"({"args":[]})", false,
       rejected("auth_open_window", "invalid length 0, expected struct AuthOpenArgs with 1 element")},
      {"auth_export_cookies", E, R"({"args":{}})", false, rejected("auth_export_cookies", "missing field `platform`")},
      {"auth_export_cookies", E, R"({"args":0})", false,
       rejected("auth_export_cookies", "invalid type: integer `0`, expected struct AuthExportArgs")},
      {"agent_auth_start", A, R"({"args":{"platforms":[]}})", true, R"({"platforms":[]})"},
      {"agent_auth_start", A, R"({"args":[["hh","sj"]]})", true, R"({"platforms":["hh","sj"]})"},
      {"agent_auth_start", A, R"({"args":{"platforms":{}}})", false,
       rejected("agent_auth_start", "invalid type: map, expected a sequence")},
      {"agent_auth_start", A, R"({"args":"hh"})", false,
       rejected("agent_auth_start", "invalid type: string \"hh\", expected struct AuthStartArgs")},
  };
  for (const auto& k : cases) {
    // Labels any failure with the command and payload text, "<bytes>" when there is none.
    SCOPED_TRACE(std::string(k.command) + " " + k.payload.value_or("<bytes>"));
    std::optional<json> payload;
    if (k.payload) {
      auto parsed = parse_json(*k.payload);
      // The case text must parse; a failure here is an error in the table itself and stops the
      // test.
      ASSERT_TRUE(parsed.ok()) << parsed.error();
      payload = std::move(*parsed);
    }
    auto got = k.read(k.command, payload);
    ASSERT_EQ(got.ok(), k.ok) << (got ? *got : got.error());
    // The record text on success or the error text on failure is compared against the one expected
    // string.
    EXPECT_EQ(got ? *got : got.error(), k.expected);
  }
}

}  // namespace
}  // namespace tolvo
