// The real program binary, started as a user's desktop starts it.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "harness.h"

extern char** environ;

namespace {

// Returns the command's whole stdout, read in 256-byte chunks, or an empty string when popen
// fails.
std::string run_capture(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    std::array<char, 256> buf;
    while (fgets(buf.data(), buf.size(), p)) out += buf.data();
    pclose(p);
  }
  return out;
}

TEST(Binary, StartsWithItsStandardStreamsClosed) {
  const char* bin = std::getenv("TOLVO_APP_BIN");
  if (!bin) GTEST_SKIP() << "TOLVO_APP_BIN is not set";
  std::string home = gui::home() + "/closed-streams";
  std::vector<std::string> env_store;
  // HOME and every XDG_ variable are dropped, so the program sees only the fresh home set below.
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    if (kv.rfind("HOME=", 0) == 0 || kv.rfind("XDG_", 0) == 0) continue;
    env_store.push_back(kv);
  }
  env_store.push_back("HOME=" + home);
  // Alone, not handed over to the tests' own instance on the session bus.
  env_store.push_back("TOLVO_NON_UNIQUE=1");
  std::vector<char*> envp;
  for (auto& s : env_store) envp.push_back(s.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Descriptors 0-2 are closed in the child before exec, so the program starts with no standard
  // streams at all.
  for (int fd = 0; fd <= 2; ++fd) posix_spawn_file_actions_addclose(&fa, fd);
  pid_t pid = 0;
  char* argv[] = {const_cast<char*>(bin), nullptr};
  ASSERT_EQ(posix_spawn(&pid, bin, &fa, nullptr, argv, envp.data()), 0);
  posix_spawn_file_actions_destroy(&fa);

  bool window = gui::wait_until(
      [&] {
        int status = 0;
        // A program that has already exited ends the wait early instead of holding it for 30
        // seconds.
        if (waitpid(pid, &status, WNOHANG) == pid) return true;  // ended: checked below
        // A hit is any window owned by this pid whose title is exactly "Tolvo".
        return !run_capture("xdotool search --all --pid " + std::to_string(pid) + " --name '^Tolvo$' 2>/dev/null")
                    .empty();
      },
      std::chrono::seconds(30));
  int status = 0;
  // waitpid with WNOHANG returns 0 only while the child still runs. If the predicate already
  // reaped it, this returns -1 and alive is false.
  bool alive = waitpid(pid, &status, WNOHANG) == 0;
  EXPECT_TRUE(window);
  EXPECT_TRUE(alive) << "the program ended with status " << status;
  if (alive) {
    // The program is terminated and reaped, so no process outlives the test.
    kill(pid, SIGTERM);
    waitpid(pid, &status, 0);
  }
}

}  // namespace
