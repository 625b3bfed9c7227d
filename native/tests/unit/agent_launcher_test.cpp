// Finding the agent program and starting it: lookup order, preparation, the child's
// streams, folder, environment and descriptors, and that a released handle neither
// kills nor leaves a zombie.
#include <fcntl.h>
#include <sys/stat.h>

#include <set>

#include "agent/sidecar_launcher.h"
#include "support/line_reader.h"
#include "support/private_files.h"
#include "unit/agent_test_fixture.h"

namespace tolvo {
namespace {

using namespace agent_test;
namespace fs = std::filesystem;

class Lookup : public ::testing::Test {
 protected:
  Lookup() {
    char tmpl[] = "/tmp/tolvo-lookup-XXXXXX";
    root = mkdtemp(tmpl);
    fs::create_directories(root / "res/sidecar");
    fs::create_directories(root / "home");
    lookup.home = (root / "home").string();
  }
  ~Lookup() override { fs::remove_all(root); }
  std::string touch(const fs::path& rel) {
    fs::create_directories((root / rel).parent_path());
    std::ofstream(root / rel) << "x";
    return (root / rel).string();
  }
  Result<SidecarLaunch> locate() { return locate_sidecar((root / "res").string(), lookup); }
  std::string program() {
    auto l = locate();
    return l ? l->program : "error: " + l.error();
  }

  fs::path root;
  SidecarLookup lookup;
};

TEST_F(Lookup, PackagedExecutableWinsAndTakesNoArguments) {
  std::string packaged = touch("res/sidecar/sidecar-mac-arm64");
  lookup.node_path = touch("bin/node");
  lookup.runtime_paths = {touch("fixed/node")};
  auto l = locate();
  ASSERT_TRUE(l) << l.error();
  EXPECT_EQ(l->program, packaged);
  EXPECT_TRUE(l->arguments.empty());
  EXPECT_EQ(l->working_dir, (root / "res/sidecar").string());
}

TEST_F(Lookup, RuntimesInOrder) {
  std::string fixed1 = touch("fixed1/node"), fixed2 = touch("fixed2/node");
  std::string named = touch("named/node");
  lookup.runtime_paths = {(root / "missing/node").string(), fixed1, fixed2};
  lookup.node_path = named;
  EXPECT_EQ(program(), named);
  lookup.node_path = (root / "gone/node").string();
  EXPECT_EQ(program(), fixed1);
  lookup.node_path = std::string("\xff\xfe") + named;  // not Unicode: counts as unset
  EXPECT_EQ(program(), fixed1);
  // The program's own runtime comes after the user's choice and before the machine's.
  std::string own = touch("res/node/bin/node");
  EXPECT_EQ(program(), own);
  lookup.node_path = named;
  EXPECT_EQ(program(), named);
  auto l = locate();
  ASSERT_TRUE(l);
  EXPECT_EQ(l->arguments, std::vector<std::string>{"dist/index.js"});
}

TEST_F(Lookup, VersionManagerTakesTheHighestVersion) {
  for (const char* v : {"v18.20.4", "v20.11.1", "v9.11.2"})
    touch(std::string("home/.nvm/versions/node/") + v + "/bin/node");
  EXPECT_EQ(program(), (root / "home/.nvm/versions/node/v20.11.1/bin/node").string());
}

TEST_F(Lookup, VersionManagerChoiceIsFinalThenTheDefaultAlias) {
  touch("home/.nvm/versions/node/.hidden");
  touch("home/.nvm/versions/node/v18.0.0/bin/node");
  EXPECT_EQ(program(), (root / "home/.nvm/versions/node/v18.0.0/bin/node").string());
  // The chosen entry lacks bin/node: no earlier entry, the alias instead.
  fs::create_directories(root / "home/.nvm/versions/node/v22.1.0");
  EXPECT_EQ(program().rfind("error: ", 0), 0u);
  std::string alias = touch("home/.local/share/fnm/aliases/default/bin/node");
  EXPECT_EQ(program(), alias);
}

TEST(VersionEntry, NumericOrderForVersionsByteOrderOtherwise) {
  struct Case {
    std::vector<std::string> names;
    std::string chosen;
  } cases[] = {
      {{"v9.11.2", "v20.11.1", "v18.20.4"}, "v20.11.1"},
      {{"v20.9.0", "v20.10.0"}, "v20.10.0"},
      {{"v20.1.1", "v20.1.10", "v20.1.9"}, "v20.1.10"},
      {{"v100.0.0", "v99.99.99"}, "v100.0.0"},
      {{".DS_Store", "v16.0.0"}, "v16.0.0"},
      {{"zzz", "v1.0.0", "system"}, "v1.0.0"},
      {{"alpha", "beta"}, "beta"},
      {{"v20.1", "v3.0.0"}, "v3.0.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(pick_version_entry(c.names), c.chosen) << c.names[0];
  EXPECT_EQ(pick_version_entry({}), std::nullopt);
}

TEST_F(Lookup, NotFoundNamesThePackagedPath) {
  lookup.runtime_paths = {};
  const std::string expected = "Sidecar бинарник не найден (" + (root / "res/sidecar/sidecar-mac-arm64").string() +
                               "), и Node.js тоже не установлен. Пересобери приложение или установи Node 20+ (brew "
                               "install node).";
  EXPECT_EQ(program(), "error: " + expected);
  // Without HOME the version manager and the alias are not consulted.
  touch("home/.local/share/fnm/aliases/default/bin/node");
  lookup.home.reset();
  EXPECT_EQ(program(), "error: " + expected);
}

TEST_F(Lookup, FixedPathsFindThisMachinesNode) {
  // The agent runs with the system's Node.js here.
  lookup = SidecarLookup{};
  lookup.runtime_paths = fixed_runtime_paths();
  EXPECT_EQ(program(), "/usr/bin/node");
}

TEST_F(Lookup, PreparedProgramStartsInItsFolderWithOnlyItsStreams) {
  FakeApp fake;
  fs::copy_file(fake_agents_dir() / "report_launch.sh", root / "res/sidecar/sidecar-mac-arm64");
  fs::permissions(root / "res/sidecar/sidecar-mac-arm64", fs::perms(0644));
  // A descriptor of ours without close-on-exec must not reach the child either.
  const std::string marker = touch("marker");
  int leaky = ::open(marker.c_str(), O_RDONLY);
  ASSERT_GE(leaky, 0);
  auto spawned = block_on(fake.app, spawn_sidecar_with((root / "res").string(), lookup));
  ::close(leaky);
  ASSERT_TRUE(spawned) << spawned.error();
  struct stat st;
  ASSERT_EQ(::stat((root / "res/sidecar/sidecar-mac-arm64").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  auto out = spawned->child.take_stdout();
  std::string first = block_on(fake.app, [](PipeReader* p) -> asio::awaitable<std::string> {
    LineReader r(std::move(*p));
    co_return (co_await r.next_line()).value_or("");
  }(&*out));
  EXPECT_EQ(first, R"({"args":0,"color":"0","cwd":")" + (root / "res/sidecar").string() + R"("})");
  // Its streams are pipes, and nothing else of ours is open in it.
  const std::string proc = "/proc/" + std::to_string(spawned->child.pid()) + "/fd/";
  EXPECT_EQ(fs::read_symlink(proc + "0").string().rfind("pipe:", 0), 0u);
  EXPECT_EQ(fs::read_symlink(proc + "2").string().rfind("pipe:", 0), 0u);
  // The child's shell opens and closes descriptors of its own meanwhile: one gone since the listing is skipped.
  std::error_code ec;
  for (auto& e : fs::directory_iterator(proc, ec)) {
    auto target = fs::read_symlink(e.path(), ec);
    if (!ec) {
      EXPECT_NE(target.string(), marker);
    }
  }
  spawned->stdin = PipeWriter(asio::posix::stream_descriptor(fake.app.runtime().executor()));  // end of its input
  auto st2 = block_on(fake.app, spawned->child.wait());
  ASSERT_TRUE(st2);
  EXPECT_EQ(st2->code, 0);
}

TEST_F(Lookup, SpawnFailureNamesTheProgram) {
  FakeApp fake;
  lookup.runtime_paths = {};
  std::string runtime = touch("bin/node");  // not executable, and "node" skips preparation
  lookup.node_path = runtime;
  auto spawned = block_on(fake.app, spawn_sidecar_with((root / "res").string(), lookup));
  ASSERT_FALSE(spawned);
  EXPECT_EQ(spawned.error(), "spawn sidecar failed (" + runtime + "): Permission denied");
}

TEST(ChildProcessHandle, ReleaseNeitherKillsNorLeavesAZombie) {
  FakeApp fake;
  SpawnRequest req{"/bin/sh", {"-c", "read x; exit 0"}, "", {}, true};
  auto child = spawn_child(fake.app.runtime().executor(), req);
  ASSERT_TRUE(child) << child.error();
  pid_t pid = child->pid();
  auto in = child->take_stdin();
  child = fail("released");  // drops the handle
  EXPECT_TRUE(process_exists(pid));
  EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), 0);  // alive, still our child
  in.reset();                                      // end of input: it exits, and the background reaper collects it
  EXPECT_TRUE(wait_until([&] { return !process_exists(pid); }));
}

// The agent's files are the app's, so it keeps the private mask; a tool the app runs for
// the user gets back the mask the app was started with.
TEST(ChildProcessHandle, OnlyTheAgentKeepsThePrivateFileMask) {
  FakeApp fake;
  const mode_t before = ::umask(022);
  use_private_file_mask();
  auto mask_of = [&](bool started) {
    SpawnRequest req{"/bin/sh", {"-c", "umask"}, "", {}, true, started};
    auto child = spawn_child(fake.app.runtime().executor(), req);
    if (!child) return "error: " + child.error();
    auto out = child->take_stdout();
    return block_on(fake.app, [](PipeReader* p) -> asio::awaitable<std::string> {
      LineReader r(std::move(*p));
      co_return (co_await r.next_line()).value_or("");
    }(&*out));
  };
  EXPECT_EQ(mask_of(false), "0077");
  EXPECT_EQ(mask_of(true), "0022");
  ::umask(before);
}

}  // namespace
}  // namespace tolvo
