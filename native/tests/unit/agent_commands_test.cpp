// The run, pause, status, connect and sign-in commands against real fake agents.
#include <fcntl.h>
#include <sys/stat.h>

#include <regex>

#include "agent/sidecar_protocol.h"
#include "unit/agent_test_fixture.h"

namespace tolvo {
namespace {

using namespace agent_test;

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t from = 0;
  while (from < text.size()) {
    auto nl = text.find('\n', from);
    if (nl == std::string::npos) nl = text.size();
    out.push_back(text.substr(from, nl - from));
    from = nl + 1;
  }
  return out;
}

// True when the pid is no unreaped child of ours: not running, not a zombie. (Asking
// whether the pid exists could meet another process that got the number since.)
bool reaped(pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) == -1 && errno == ECHILD; }

bool is_timestamp(const ordered_json& v) {
  return v.is_string() && std::regex_match(v.get<std::string>(), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)"));
}

TEST_F(AgentCommands, StartStatusStartAgainPause) {
  use_agent("record.sh");
  EXPECT_EQ(status(), ordered_json::parse(R"({"state":"idle"})"));
  // A sessions folder that others may read is made private.
  std::filesystem::create_directories(sessions());
  ::chmod(sessions().c_str(), 0777);
  auto r = start(minimal_start_args());
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->is_null());
  auto s = status();
  EXPECT_EQ(s.dump().rfind(R"({"state":"running","started_at":")", 0), 0u) << s.dump();
  EXPECT_TRUE(is_timestamp(s["started_at"]));
  EXPECT_TRUE(std::filesystem::is_directory(sessions()));
  struct stat st {};
  ASSERT_EQ(::stat(sessions().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  const std::string start_line = sidecar_command_line(start_message(minimal_start_args(), sessions()));
  ASSERT_TRUE(wait_until([&] { return read_file(sidecar_dir() / "input.log") == start_line; }));

  // Running: a second start sends nothing and keeps the time.
  auto again = start(minimal_start_args("http://127.0.0.1:9/other"));
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->is_null());
  EXPECT_EQ(status(), s);
  pid_t pid = agent_pid();
  ASSERT_GT(pid, 0);

  EXPECT_TRUE(pause()->is_null());
  EXPECT_FALSE(process_exists(pid));  // killed and reaped
  EXPECT_EQ(status(), ordered_json::parse(R"({"state":"idle"})"));
  EXPECT_EQ(lines(read_file(sidecar_dir() / "launches.log")).size(), 1u);
  EXPECT_TRUE(pause()->is_null());  // nothing registered: nothing to do
}

TEST_F(AgentCommands, PauseWritesSeventeenBytesThenClears) {
  // An input pipe registered without a process: the pause line is all that arrives.
  int p[2];
  ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
  ::fcntl(p[1], F_SETFL, O_NONBLOCK);
  block_on(fake.app, [](std::shared_ptr<SharedAgentRuntime> s, App app, int fd) -> asio::awaitable<int> {
    auto lock = co_await s->mutex.lock();
    s->runtime.stdin.emplace(asio::posix::stream_descriptor(app.runtime().executor(), fd));
    s->runtime.started_at = "2024-03-01T09:05:07Z";
    co_return 0;
  }(shared, fake.app, p[1]));
  EXPECT_TRUE(pause()->is_null());
  std::string got(64, '\0');
  ssize_t n = ::read(p[0], got.data(), got.size());
  ASSERT_EQ(n, 17);
  got.resize(17);
  EXPECT_EQ(got, "{\"kind\":\"pause\"}\n");
  EXPECT_EQ(::read(p[0], got.data(), 1), 0);  // and the pipe was closed
  ::close(p[0]);
  EXPECT_EQ(status(), ordered_json::parse(R"({"state":"idle"})"));
}

TEST_F(AgentCommands, EarlyExitAnswersWithTheLogTail) {
  std::filesystem::create_directories(log_path().parent_path());
  {
    std::ofstream log(log_path());
    for (int i = 1; i <= 9; ++i) log << "old " << i << "\n";
  }
  // Each ends at once, inside the start's window; one that ends after it is the end
  // watch's (StartAfterACrashLaunchesAnew). The first one's error line is in every answer.
  const std::vector<std::string> tail = {"old 3", "old 4", "old 5", "old 6", "old 7", "old 8", "old 9", "boom"};
  struct Case {
    std::string agent;
    std::string code;
  } cases[] = {{"exit_now.sh", "Some(1)"}, {"exit_quietly.sh", "Some(3)"}, {"kill_self.sh", "None"}};
  for (const auto& c : cases) {
    use_agent(c.agent);
    auto r = start(minimal_start_args());
    ASSERT_FALSE(r) << c.agent;
    const std::string head = "sidecar exited immediately (code " + c.code + "). log: " + log_path().string() + "\n";
    ASSERT_EQ(r.error().substr(0, head.size()), head);
    EXPECT_EQ(lines(r.error().substr(head.size())), tail) << c.agent;
    EXPECT_EQ(status()["state"], "idle");
    EXPECT_EQ(agent_pid(), -1);
  }
  EXPECT_TRUE(fake.backend->events().empty());  // answered, not also reported
}

TEST(LogTail, LastEightLinesOrNoLog) {
  char tmpl[] = "/tmp/tolvo-tail-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  auto tail_of = [&](const std::string& content) {
    std::ofstream(dir + "/sidecar.log", std::ios::binary) << content;
    return sidecar_log_tail(dir + "/sidecar.log");
  };
  std::string twenty;
  for (int i = 1; i <= 20; ++i) twenty += "line " + std::to_string(i) + "\r\n";
  EXPECT_EQ(tail_of(twenty), "line 13\nline 14\nline 15\nline 16\nline 17\nline 18\nline 19\nline 20");
  EXPECT_EQ(tail_of(""), "");
  EXPECT_EQ(tail_of("a\n\nb"), "a\n\nb");
  EXPECT_EQ(tail_of("a\xff\n"), "(no log)");
  std::filesystem::remove_all(dir);
  EXPECT_EQ(sidecar_log_tail(dir + "/sidecar.log"), "(no log)");
}

TEST(LogPath, FirstFolderThatCanBeNamed) {
  Result<std::string> none = fail("unknown");
  EXPECT_EQ(sidecar_log_path(std::string("/l"), std::string("/d")), "/l/sidecar.log");
  EXPECT_EQ(sidecar_log_path(none, std::string("/d")), "/d/sidecar.log");
  const char* tmp = std::getenv("TMPDIR");
  std::string expected = (tmp && *tmp) ? std::string(tmp) : "/tmp";
  if (expected.back() != '/') expected += '/';
  EXPECT_EQ(sidecar_log_path(none, none), expected + "sidecar.log");
}

TEST(Timestamp, CivilDates) {
  struct Case {
    std::int64_t seconds;
    const char* text;
  } cases[] = {{0, "1970-01-01T00:00:00Z"},
               {951782400, "2000-02-29T00:00:00Z"},
               {4102444800, "2100-01-01T00:00:00Z"},
               {1709283907, "2024-03-01T09:05:07Z"},
               {-5, "1970-01-01T00:00:00Z"},
               {253402300799, "9999-12-31T23:59:59Z"},
               {253402300800, "10000-01-01T00:00:00Z"}};
  for (const auto& c : cases) EXPECT_EQ(format_timestamp(c.seconds), c.text);
}

TEST_F(AgentCommands, StartAfterACrashLaunchesAnew) {
  use_agent("exit_on_input.sh");
  auto launches = [&] { return lines(read_file(sidecar_dir() / "launches.log")); };
  ASSERT_TRUE(start(minimal_start_args()));
  // It ends after reading its start line, maybe before its pid could be asked for: noticed,
  // reaped and unregistered at once. Each launch records its own pid.
  ASSERT_TRUE(wait_until([&] { return status()["state"] == "idle" && launches().size() == 1; }));
  pid_t first = std::stoi(launches()[0]);
  EXPECT_TRUE(reaped(first));
  ASSERT_TRUE(fake.backend->wait_for_events(1));
  EXPECT_EQ(fake.backend->events()[0].name, "agent://event");
  EXPECT_EQ(fake.backend->events()[0].payload, R"({"message":"Агент неожиданно завершился (код 0).","type":"error"})");
  ASSERT_TRUE(start(minimal_start_args()));
  ASSERT_TRUE(wait_until([&] { return launches().size() == 2; }));
  EXPECT_NE(launches()[1], launches()[0]);
}

TEST_F(AgentCommands, KilledAgentIsReapedUnregisteredAndReportedWithItsLastErrorLines) {
  use_agent("complain_then_read.sh");
  ASSERT_TRUE(start(minimal_start_args()));
  pid_t pid = agent_pid();
  ASSERT_TRUE(wait_until([&] { return read_file(log_path()).find("second trouble") != std::string::npos; }));
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  ASSERT_TRUE(wait_until([&] { return status() == ordered_json::parse(R"({"state":"idle"})"); }));
  EXPECT_TRUE(reaped(pid));  // no zombie
  ASSERT_TRUE(fake.backend->wait_for_events(1));
  auto events = fake.backend->events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(json::parse(events[0].payload), (json{{"type", "error"},
                                                  {"message", "Агент неожиданно завершился (сигнал 9, SIGKILL)."},
                                                  {"log", "first trouble\nsecond trouble"}}));
  // A paused agent is not reported.
  ASSERT_TRUE(start(minimal_start_args()));
  EXPECT_NE(agent_pid(), pid);
  EXPECT_TRUE(pause()->is_null());
  ASSERT_TRUE(connect("hh"));
  EXPECT_TRUE(pause()->is_null());
  EXPECT_EQ(fake.backend->events().size(), 1u);
}

TEST_F(AgentCommands, WritesToAnAgentThatClosedItsInputFailAndTheClientGoesOn) {
  use_agent("close_input.sh");
  (void)connect("hh");  // launches it; the line may or may not get in before it closes
  pid_t pid = agent_pid();
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(wait_until([&] { return !connect("habr"); }));
  auto r = connect("habr");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Broken pipe");
  EXPECT_EQ(agent_pid(), pid);  // still registered, nothing launched
  EXPECT_TRUE(pause()->is_null());
  EXPECT_EQ(status()["state"], "idle");
}

TEST_F(AgentCommands, AnAgentThatEndedIsLaunchedAnewForTheNextMessage) {
  use_agent("exit_on_input.sh");
  ASSERT_TRUE(connect("hh"));
  pid_t pid = agent_pid();
  ASSERT_TRUE(wait_until([&] { return agent_pid() == -1; }));
  EXPECT_TRUE(reaped(pid));
  ASSERT_TRUE(connect("habr"));
  EXPECT_NE(agent_pid(), pid);
  EXPECT_TRUE(wait_until([&] { return lines(read_file(sidecar_dir() / "input.log")).size() == 2; }));
  EXPECT_TRUE(pause()->is_null());
  EXPECT_EQ(status()["state"], "idle");
}

TEST_F(AgentCommands, ConnectAndSignInLaunchOnDemandWithoutAStart) {
  use_agent("record.sh");
  ASSERT_TRUE(connect("hh"));
  ASSERT_TRUE(auth_start({}));
  ASSERT_TRUE(auth_start({"hh", "habr"}));
  // A start finds the agent running: no start message.
  ASSERT_TRUE(start(minimal_start_args()));
  EXPECT_TRUE(is_timestamp(status()["started_at"]));
  const std::string dir = json(sessions()).dump();
  ASSERT_TRUE(wait_until([&] { return lines(read_file(sidecar_dir() / "input.log")).size() == 3; }));
  EXPECT_EQ(read_file(sidecar_dir() / "input.log"),
            R"({"kind":"connect","platform":"hh","storageDir":)" + dir + "}\n" +
                R"({"kind":"auth_start","platforms":[],"storageDir":)" + dir + "}\n" +
                R"({"kind":"auth_start","platforms":["hh","habr"],"storageDir":)" + dir + "}\n");
  EXPECT_EQ(lines(read_file(sidecar_dir() / "launches.log")).size(), 1u);
}

TEST_F(AgentCommands, NoAgentProgramMeansNothingRegistered) {
  // No sidecar folder: the machine's Node.js is found, but its folder is missing.
  auto r = connect("hh");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().rfind("spawn sidecar failed (", 0), 0u) << r.error();
  EXPECT_EQ(status()["state"], "idle");
  EXPECT_TRUE(std::filesystem::is_directory(sessions()));
  auto s = start(minimal_start_args());
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error(), r.error());
}

class SerialAgentCommands : public AgentCommands {
 protected:
  SerialAgentCommands() : AgentCommands(FakeBackend::Options{1, 1}) {}
};

TEST_F(SerialAgentCommands, ConcurrentStartsAreServedInCallOrder) {
  use_agent("record.sh");
  std::promise<Result<ordered_json>> first, second;
  std::promise<ordered_json> between;
  auto run = [](asio::awaitable<Result<ordered_json>> t,
                std::promise<Result<ordered_json>>* p) -> asio::awaitable<void> {
    p->set_value(co_await std::move(t));
  };
  fake.app.spawn(run(agent_start(fake.app, minimal_start_args("http://127.0.0.1:9/first")), &first), "first");
  fake.app.spawn(
      [](App app, std::promise<ordered_json>* p) -> asio::awaitable<void> {
        p->set_value((co_await agent_status(app)).value());
      }(fake.app, &between),
      "status");
  fake.app.spawn(run(agent_start(fake.app, minimal_start_args("http://127.0.0.1:9/second")), &second), "second");
  auto a = first.get_future().get(), b = second.get_future().get();
  auto s = between.get_future().get();
  ASSERT_TRUE(a) << a.error();
  ASSERT_TRUE(b) << b.error();
  // The status call asked between the two and saw the first one's outcome.
  EXPECT_EQ(s["state"], "running");
  ASSERT_TRUE(wait_until([&] { return !read_file(sidecar_dir() / "input.log").empty(); }));
  EXPECT_NE(read_file(sidecar_dir() / "input.log").find("/first"), std::string::npos);
  EXPECT_EQ(read_file(sidecar_dir() / "input.log").find("/second"), std::string::npos);
  EXPECT_EQ(lines(read_file(sidecar_dir() / "launches.log")).size(), 1u);
}

TEST_F(AgentCommands, FloodingAgentLeavesNoDescriptorsOrZombiesBehind) {
  use_agent("flood.js");
  ::testing::internal::CaptureStderr();  // every event is echoed there
  const int before = process_descriptors();
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(start(minimal_start_args()));
    pid_t pid = agent_pid();
    ASSERT_TRUE(fake.backend->wait_for_events(1000 * (round + 1)));
    EXPECT_TRUE(pause()->is_null());
    EXPECT_FALSE(process_exists(pid));
  }
  // The readers close their ends once the killed agent's pipes run dry.
  EXPECT_TRUE(wait_until([&] { return process_descriptors() == before; })) << process_descriptors() << " vs " << before;
  ::testing::internal::GetCapturedStderr();
  // Events of one run came in order (an old run's reader may still be draining when
  // the next run starts, so runs can interleave).
  std::map<long, long> last;
  for (const auto& e : fake.backend->events()) {
    auto ev = json::parse(e.payload);
    long pid = ev["pid"].get<long>(), n = ev["n"].get<long>();
    auto it = last.emplace(pid, -1).first;
    ASSERT_EQ(n, it->second + 1) << "agent " << pid;
    it->second = n;
  }
}

}  // namespace
}  // namespace tolvo
