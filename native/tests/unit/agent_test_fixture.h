// Shared by the agent tests: a fake application whose resource folder holds one of the
// fake agents of fake_agents/ as the packaged agent, and a way to run a command task
// to its end from the test thread.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>

#include "agent/agent_commands.h"
#include "shell/agent_runtime.h"
#include "unit/fake_backend.h"

namespace tolvo::agent_test {

inline std::filesystem::path fake_agents_dir() { return std::filesystem::path(__FILE__).parent_path() / "fake_agents"; }

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline bool wait_until(const std::function<bool()>& pred, std::chrono::seconds limit = std::chrono::seconds(10)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return pred();
}

// Our open pipe ends and process descriptors (the run time's own reactor ones aside).
inline int process_descriptors() {
  int n = 0;
  std::error_code ec;
  for (auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::string target = std::filesystem::read_symlink(e.path(), ec).string();
    if (target.rfind("pipe:", 0) == 0 || target == "anon_inode:[pidfd]") ++n;
  }
  return n;
}

// True while the process exists and has not been reaped (a zombie counts).
inline bool process_exists(pid_t pid) { return ::kill(pid, 0) == 0; }

class AgentCommands : public ::testing::Test {
 protected:
  explicit AgentCommands(FakeBackend::Options options = {}) : fake(options) { fake.app.register_state(shared); }
  ~AgentCommands() override {
    // Leaves no agent behind, whatever the test did.
    auto r = block_on(fake.app, agent_pause(fake.app));
    (void)r;
  }

  std::filesystem::path sidecar_dir() const {
    return std::filesystem::path(fake.backend->resource_dir().value()) / "sidecar";
  }
  std::filesystem::path log_path() const {
    return std::filesystem::path(fake.backend->app_log_dir().value()) / "sidecar.log";
  }
  std::string sessions() const { return fake.backend->app_data_dir().value() + "/sessions"; }

  // Installs the fake agent as the packaged executable.
  void use_agent(const std::string& name) {
    std::filesystem::create_directories(sidecar_dir());
    std::filesystem::copy_file(fake_agents_dir() / name, sidecar_dir() / "sidecar-mac-arm64",
                               std::filesystem::copy_options::overwrite_existing);
  }

  Result<ordered_json> start(StartArgs args) { return block_on(fake.app, agent_start(fake.app, std::move(args))); }
  Result<ordered_json> pause() { return block_on(fake.app, agent_pause(fake.app)); }
  ordered_json status() { return block_on(fake.app, agent_status(fake.app)).value(); }
  Result<ordered_json> connect(std::string platform) {
    return block_on(fake.app, agent_connect(fake.app, ConnectArgs{std::move(platform)}));
  }
  Result<ordered_json> auth_start(std::vector<std::string> platforms) {
    return block_on(fake.app, agent_auth_start(fake.app, AuthStartArgs{std::move(platforms)}));
  }
  // The registered process's pid, or -1.
  pid_t agent_pid() {
    return block_on(fake.app, [](std::shared_ptr<SharedAgentRuntime> s) -> asio::awaitable<pid_t> {
      auto lock = co_await s->mutex.lock();
      co_return s->runtime.child ? s->runtime.child->pid() : -1;
    }(shared));
  }

  std::shared_ptr<SharedAgentRuntime> shared = std::make_shared<SharedAgentRuntime>();
  FakeApp fake;
};

inline StartArgs minimal_start_args(std::string api = "http://127.0.0.1:9/api") {
  StartArgs a;
  a.apiUrl = std::move(api);
  a.resume = nullptr;
  a.profile = nullptr;
  a.platforms = {"hh.ru"};
  return a;
}

}  // namespace tolvo::agent_test
