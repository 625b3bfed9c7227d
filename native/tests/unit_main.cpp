#include <gtest/gtest.h>
#include <signal.h>

int main(int argc, char** argv) {
  // Tests write to pipes of children that may have ended, as the app does.
  signal(SIGPIPE, SIG_IGN);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
