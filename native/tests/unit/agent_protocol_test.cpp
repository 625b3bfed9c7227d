// The line protocol: command lines byte for byte, the relay of standard-output lines
// as events, the reader's stops, and the error stream's log.
#include <unistd.h>

#include "agent/sidecar_protocol.h"
#include "support/line_reader.h"
#include "unit/agent_test_fixture.h"

namespace tolvo {
namespace {

using namespace agent_test;

TEST(CommandLine, StartMessageByteForByte) {
  StartArgs a = minimal_start_args("http://127.0.0.1:9/api/");
  a.resume = json::parse(
      R"({"z":1,"a":{"y":[{"d":1,"c":2}],"b":null},"text":"line\nbreak \"q\" back\\slash \u0001 \u001f / ю €"})");
  a.profile = json::parse(R"({"salaryFrom":1.5,"id":"p_1","remoteOk":true})");
  a.platforms = {"hh.ru", "habr"};
  std::string line = sidecar_command_line(start_message(a, "/data/sessions"));
  EXPECT_EQ(
      line,
      R"({"apiUrl":"http://127.0.0.1:9/api/","apply":false,"cycleIntervalMs":240000,"engine":null,"kind":"start",)"
      R"("maxPerCycle":8,"platforms":["hh.ru","habr"],"profile":{"id":"p_1","remoteOk":true,"salaryFrom":1.5},)"
      R"("resume":{"a":{"b":null,"y":[{"c":2,"d":1}]},"text":"line\nbreak \"q\" back\\slash \u0001 \u001f / ю €",)"
      R"("z":1},"sessionToken":null,"storageDir":"/data/sessions"})"
      "\n");
  // Only one "\n" is in the line: the one in "text" went out as the two-character escape. A reader
  // that splits on newlines therefore sees a single command.
  EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);

  // The second half sets every optional field and the largest u64 and u32 values, then parses the
  // line back. The exact comparisons at these limits show the integers survive the round trip
  // unchanged.
  a.sessionToken = "tok";
  a.apply = true;
  a.cycleIntervalMs = 18446744073709551615ull;
  a.maxPerCycle = 4294967295u;
  a.engine = json::parse(R"({"provider":"ollama","baseUrl":"http://127.0.0.1:11434"})");
  auto m = json::parse(sidecar_command_line(start_message(a, "/s")));
  EXPECT_EQ(m["sessionToken"], "tok");
  EXPECT_EQ(m["apply"], true);
  EXPECT_EQ(m["cycleIntervalMs"].get<std::uint64_t>(), 18446744073709551615ull);
  EXPECT_EQ(m["maxPerCycle"], 4294967295u);
  // The engine object is passed through, with its keys sorted like every other object.
  EXPECT_EQ(write_compact(m["engine"]), R"({"baseUrl":"http://127.0.0.1:11434","provider":"ollama"})");
}

// The 17 bytes are the 16 of {"kind":"pause"} plus the line break. Comparing against
// sidecar_command_line keeps this constant in step with the general writer.
TEST(CommandLine, PauseLineIsSeventeenBytes) {
  EXPECT_EQ(pause_line.size(), 17u);
  EXPECT_EQ(std::string(pause_line), sidecar_command_line(json{{"kind", "pause"}}));
}

// With no stdin pipe at all, sending writes nothing and still reports success rather than an
// error.
TEST(CommandLine, NoPipeMeansNothingWrittenAndSuccess) {
  FakeApp fake;
  std::optional<PipeWriter> none;
  auto r = block_on(fake.app, send_to_sidecar(none, json{{"kind", "connect"}}));
  EXPECT_TRUE(r);
}

// Every line handed to the relay with one set of buffers, as a reader does, and what it
// printed and emitted.
struct Relayed {
  // Everything written to standard error during the relay, "[sidecar] " prefix and line breaks
  // included.
  std::string printed;
  // Payload of each emitted event, in emission order.
  std::vector<std::string> events;
};

Relayed relay(const std::vector<std::string>& lines) {
  FakeApp fake;
  SidecarRelayBuffers buffers;
  ::testing::internal::CaptureStderr();
  for (const auto& l : lines) handle_sidecar_line(fake.app, l, buffers);
  Relayed r{::testing::internal::GetCapturedStderr(), {}};
  for (const auto& e : fake.backend->events()) {
    EXPECT_EQ(e.name, "agent://event");
    r.events.push_back(e.payload);
  }
  return r;
}

// Surrounding whitespace is trimmed before parsing, Unicode spaces included, and blank lines print
// and emit nothing. A line with bytes after its JSON value, or with an embedded NUL, is logged as
// non-json. Any JSON value becomes an event, written anew in sorted compact form, while the log
// shows the trimmed original. Duplicate keys keep the last value, and 1e2 comes back as 100.0. The
// NUL input is 9 bytes, so its log text is 11 + 9 = 20 bytes.
TEST(Relay, EachLineIsPrintedAndJsonIsEmittedAnew) {
  struct Case {
    std::string line;
    std::string printed;  // without "[sidecar] " and the line break; empty: nothing
    // Expected event payload, or nullopt when nothing may be emitted.
    std::optional<std::string> event;
  } cases[] = {
      {"  {\"type\":\"info\",\"message\":\"hi\"}\t ", "(event) {\"type\":\"info\",\"message\":\"hi\"}",
       R"({"message":"hi","type":"info"})"},
      {"   ", "", std::nullopt},
      {"", "", std::nullopt},
      {"plain words", "(non-json) plain words", std::nullopt},
      {"{\"a\":1} trailing", "(non-json) {\"a\":1} trailing", std::nullopt},
      {std::string("{\"a\":1}\0{", 9), std::string("(non-json) {\"a\":1}\0{", 20), std::nullopt},
      {std::string("{\"a\":1}\0{", 9), std::string("(non-json) {\"a\":1}\0{", 20), std::nullopt},
      {"42", "(event) 42", "42"},
      {"\"text\"", "(event) \"text\"", "\"text\""},
      {"null", "(event) null", "null"},
      {"[1,{\"b\":2,\"a\":1}]", "(event) [1,{\"b\":2,\"a\":1}]", R"([1,{"a":1,"b":2}])"},
      {"{\"k\":1,\"k\":2}", "(event) {\"k\":1,\"k\":2}", R"({"k":2})"},
      {"{\"u\":18446744073709551615,\"i\":-9223372036854775808,\"f\":1.5,\"e\":1e2}",
       "(event) {\"u\":18446744073709551615,\"i\":-9223372036854775808,\"f\":1.5,\"e\":1e2}",
       R"({"e":100.0,"f":1.5,"i":-9223372036854775808,"u":18446744073709551615})"},
      {"\u2003{\"type\":\"wide\"}\u00a0\u3000", "(event) {\"type\":\"wide\"}", R"({"type":"wide"})"},
      {"{\"s\":\"a\\u0000b\"}", "(event) {\"s\":\"a\\u0000b\"}", R"({"s":"a\u0000b"})"},
  };
  for (const auto& c : cases) {
    auto r = relay({c.line});
    // An empty expectation means standard error stays completely empty, not even a bare prefix.
    EXPECT_EQ(r.printed, c.printed.empty() ? "" : "[sidecar] " + c.printed + "\n") << c.line;
    if (c.event) {
      ASSERT_EQ(r.events.size(), 1u) << c.line;
      EXPECT_EQ(r.events[0], *c.event);
    } else {
      EXPECT_TRUE(r.events.empty()) << c.line;
    }
  }
}

// The first line's 100000-byte pad makes the kept buffers large. The shorter lines after it must
// still come out exactly, with none of the pad left in them, and the non-JSON line between them
// must not disturb the next line.
TEST(Relay, BuffersKeptFromALongLineLeaveNothingOfItInTheNext) {
  const std::string pad(100000, 'p');
  const std::string first = "{\"type\":\"info\",\"pad\":\"" + pad + "\"}";
  auto r = relay({first, R"({"b":1,"a":2})", "not json", R"({"z":[{"y":1,"x":2}]})"});
  EXPECT_EQ(r.events, (std::vector<std::string>{"{\"pad\":\"" + pad + "\",\"type\":\"info\"}", R"({"a":2,"b":1})",
                                                R"({"z":[{"x":2,"y":1}]})"}));
  EXPECT_EQ(r.printed, "[sidecar] (event) " + first + "\n[sidecar] (event) {\"b\":1,\"a\":2}\n" +
                           "[sidecar] (non-json) not json\n[sidecar] (event) {\"z\":[{\"y\":1,\"x\":2}]}\n");
}

TEST(ErrorTail, KeepsAScreenfulOfWholeCharacters) {
  asio::io_context io;
  SidecarErrorTail tail(io.get_executor());
  for (int i = 0; i < 12; ++i) tail.add("line " + std::to_string(i));
  tail.add(std::string(239, 'x') + "ё" + std::string(5000, 'y'));  // "ё" straddles the cut
  std::string text = tail.text();
  EXPECT_TRUE(is_valid_utf8(text));
  EXPECT_EQ(text.substr(0, 7), "line 5\n");  // the last eight lines
  EXPECT_EQ(text.substr(text.rfind('\n') + 1), std::string(239, 'x') + "…");
}

// Nesting 127 deep parses and is emitted unchanged, while 128 and deeper are logged as non-json.
// Even at 10000 levels, all three lines are still printed.
TEST(Relay, NestingOf128LevelsIsNotJson) {
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  auto r = relay({nested(127), nested(128), nested(10000)});
  ASSERT_EQ(r.events.size(), 1u);
  EXPECT_EQ(r.events[0], nested(127));
  EXPECT_EQ(std::count(r.printed.begin(), r.printed.end(), '\n'), 3);
  EXPECT_NE(r.printed.find("[sidecar] (non-json) " + nested(128) + "\n"), std::string::npos);
}

// Lines read from a real pipe fed by this test.
std::vector<std::string> lines_of(const std::string& bytes) {
  FakeApp fake;
  int p[2];
  EXPECT_EQ(::pipe2(p, O_CLOEXEC | O_NONBLOCK), 0);
  // The writer clears O_NONBLOCK on its own end so that write blocks until the reader drains the
  // pipe. This lets inputs far larger than the pipe's capacity through, and close then gives the
  // reader end-of-file.
  std::thread writer([fd = p[1], bytes] {
    int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::size_t off = 0;
    while (off < bytes.size()) {
      ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
      // A failed or zero-length write stops the loop; closing still ends the reader's loop.
      if (n <= 0) break;
      off += static_cast<std::size_t>(n);
    }
    ::close(fd);
  });
  PipeReader pipe(asio::posix::stream_descriptor(fake.app.runtime().executor(), p[0]));
  // Lines are collected until next_line yields nothing, which happens at end-of-file or at a line
  // the reader refuses.
  auto lines = block_on(fake.app, [](PipeReader pr) -> asio::awaitable<std::vector<std::string>> {
    LineReader r(std::move(pr));
    std::vector<std::string> out;
    while (auto l = co_await r.next_line()) out.push_back(*l);
    co_return out;
  }(std::move(pipe)));
  // The join comes after the read because the writer may block until everything has been read.
  writer.join();
  return lines;
}

// Lines split on "\n" only, and one "\r" right before it is dropped, so "c\r\r\n" keeps a single
// "\r". Lines longer than the buffer (3 × buffer_size + 17) and a 1 MiB line arrive whole, and a
// final line without a terminator is still returned.
TEST(LineReading, LinesAcrossReadsEndingsAndTheLastLine) {
  std::string big(3 * LineReader::buffer_size + 17, 'x');
  std::string huge(1 << 20, 'y');
  using V = std::vector<std::string>;
  EXPECT_EQ(lines_of("a\r\nb\n\n" + big + "\nc\r\r\n" + huge + "\nlast"), (V{"a", "b", "", big, "c\r", huge, "last"}));
  EXPECT_EQ(lines_of("only\r"), V{"only\r"});  // no "\n": the "\r" stays
  EXPECT_EQ(lines_of(""), V{});
  // A line that is not valid UTF-8 ends reading. Only the lines before it come out, never the
  // valid ones after it.
  EXPECT_EQ(lines_of("ok\nbad \xc3\x28\nnever\n"), V{"ok"});
  EXPECT_EQ(lines_of("ok\n\xed\xa0\x80\n"), V{"ok"});  // a surrogate is not UTF-8
  EXPECT_EQ(lines_of("\xe2\x82\xac \xf0\x9f\x98\x80\n"), V{"\xe2\x82\xac \xf0\x9f\x98\x80"});
}

// The first case is plain ASCII long enough for a fast path. The last puts a bad byte after eight
// ASCII bytes, so a fast path over plain text must still hand over to the full check.
TEST(Utf8, ValidAndInvalid) {
  struct Case {
    std::string text;
    bool valid;
  } cases[] = {{"plain ascii text, long enough for the fast path", true},
               {"\xd1\x8e", true},
               {"\xf4\x8f\xbf\xbf", true},
               {"\xc0\xaf", false},
               {"\xe0\x80\xaf", false},
               {"\xf4\x90\x80\x80", false},
               {"\xe2\x82", false},
               {"abcdefgh\x80", false}};
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.text), c.valid) << c.text;
}

class Streams : public AgentCommands {};

// Every JSON line the fake agent writes arrives as an event, in the order written, and the
// non-JSON lines are only logged. Waiting for all nine events before pausing keeps the stop from
// cutting the stream short.
TEST_F(Streams, AgentOutputLinesBecomeEventsInOrder) {
  use_agent("edge_lines.sh");
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(connect("hh"));
  ASSERT_TRUE(fake.backend->wait_for_events(9));
  ASSERT_TRUE(pause());
  std::string printed = ::testing::internal::GetCapturedStderr();
  std::vector<std::string> got;
  for (const auto& e : fake.backend->events()) got.push_back(e.payload);
  EXPECT_EQ(got, (std::vector<std::string>{R"({"message":"hi","type":"info"})", "42", "\"text\"", "null",
                                           R"([1,{"a":1,"b":2}])", R"({"k":2})",
                                           R"({"f":1.5,"m":-9223372036854775808,"n":18446744073709551615})",
                                           R"({"type":"wide"})", R"({"last":true})"}));
  EXPECT_NE(printed.find("[sidecar] (event) {\"type\":\"info\",\"message\":\"hi\"}\n"), std::string::npos);
  EXPECT_NE(printed.find("[sidecar] (non-json) plain words\n"), std::string::npos);
  EXPECT_NE(printed.find("[sidecar] (non-json) {\"a\":1} trailing\n"), std::string::npos);
}

// After a non-UTF-8 line the relay stops and closes its read end. Only the event before that line
// is emitted, and the agent's later writes fail, as its own "stdout closed" note in the log shows.
TEST_F(Streams, NonUtf8LineEndsTheRelayAndClosesThePipe) {
  use_agent("bad_utf8.sh");
  ASSERT_TRUE(connect("hh"));
  // The agent sees its writes fail and says so on its error stream.
  ASSERT_TRUE(wait_until([&] { return read_file(log_path()).find("stdout closed") != std::string::npos; }));
  auto events = fake.backend->events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].payload, R"({"before":1})");
}

// Error-stream lines are echoed with the prefix and appended after the log's earlier contents, and
// an empty line stays an empty line. Once the file is removed, the next line creates it anew with
// only that line.
TEST_F(Streams, ErrorLinesAreEchoedAndAppendedAndTheLogComesBack) {
  use_agent("stderr_lines.sh");
  std::filesystem::create_directories(log_path().parent_path());
  std::ofstream(log_path()) << "earlier run\n";
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(connect("first"));
  ASSERT_TRUE(connect(""));
  ASSERT_TRUE(wait_until([&] { return read_file(log_path()) == "earlier run\nfirst\n\n"; })) << read_file(log_path());
  std::filesystem::remove(log_path());
  ASSERT_TRUE(connect("after removal"));
  ASSERT_TRUE(wait_until([&] { return read_file(log_path()) == "after removal\n"; })) << read_file(log_path());
  ASSERT_TRUE(pause());
  std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(printed.find("[sidecar] first\n[sidecar] \n[sidecar] after removal\n"), std::string::npos) << printed;
}

// The agent never reads its input, so a 1 MiB connect line fills the pipe and the 200 ms limit
// expires. The runtime's mutex is taken before its stdin is used. After the failure, pause still
// works and the state returns to idle.
TEST_F(Streams, StalledAgentWriteGivesUp) {
  use_agent("no_read.sh");
  ASSERT_TRUE(connect("hh"));
  auto shared_rt = shared;
  auto r = block_on(fake.app, [](std::shared_ptr<SharedAgentRuntime> s) -> asio::awaitable<Result<void>> {
    auto lock = co_await s->mutex.lock();
    json big = {{"kind", "connect"}, {"platform", std::string(1 << 20, 'p')}};
    co_return co_await send_to_sidecar(s->runtime.stdin, big, std::chrono::milliseconds(200));
  }(shared_rt));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "write to sidecar timed out");
  EXPECT_TRUE(pause());
  EXPECT_EQ(status()["state"], "idle");
}

}  // namespace
}  // namespace tolvo
