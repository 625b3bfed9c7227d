// The logout's clearing of the sign-ins: which files of the sessions folder go, that
// nothing else does (a link's target outside the folder included), that the agent is
// stopped first and that the sign-in windows' data is cleared.
#include <unistd.h>

#include "shell/sign_out.h"
#include "unit/agent_test_fixture.h"

namespace tolvo {
namespace {

using namespace agent_test;

TEST(SignOut, NamesTheFilesOfTheSignedInPerson) {
  for (const char* name : {"auth-hh.json", "auth-hh.ru.json", "auth-hh.json.tmp-Ab12cd", "agent-state.json",
                           "agent-state.json.broken-1700000000000", "agent-state.json.tmp-0f"})
    EXPECT_TRUE(belongs_to_sign_in(name)) << name;
  for (const char* name : {"auth-hh.txt", "cookies.sqlite", "sidecar.log", "my-auth-hh.json", "agent-state.jso", ""})
    EXPECT_FALSE(belongs_to_sign_in(name)) << name;
}

class SignOutClear : public AgentCommands {};

TEST_F(SignOutClear, StopsTheAgentThenRemovesOnlyTheSignInFiles) {
  namespace fs = std::filesystem;
  use_agent("record.sh");
  ASSERT_TRUE(start(minimal_start_args()));
  pid_t pid = agent_pid();
  ASSERT_GT(pid, 0);

  fs::path dir = sessions();
  fs::path outside = fs::path(fake.backend->app_data_dir().value()) / "kept.json";
  for (const char* name :
       {"auth-hh.json", "auth-hh.ru.json.tmp-x", "agent-state.json", "agent-state.json.broken-1", "notes.txt"})
    std::ofstream(dir / name) << "{}";
  std::ofstream(outside) << "{}";
  fs::create_directory(dir / "auth-folder.json");
  fs::create_symlink(outside, dir / "auth-link.json");

  auto cleared = block_on(fake.app, clear_sessions(fake.app));
  ASSERT_TRUE(cleared) << cleared.error();
  EXPECT_EQ(agent_pid(), -1);
  EXPECT_FALSE(process_exists(pid));
  std::vector<std::string> left;
  for (auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"auth-folder.json", "notes.txt"}));
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_EQ(fake.backend->outside_data_forgotten(), 1);

  // Nothing to remove the second time, and no sessions folder at all, are fine too.
  fs::remove_all(dir);
  EXPECT_TRUE(block_on(fake.app, clear_sessions(fake.app)));
  EXPECT_EQ(fake.backend->outside_data_forgotten(), 2);
}

}  // namespace
}  // namespace tolvo
