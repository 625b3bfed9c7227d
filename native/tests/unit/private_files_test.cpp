// The data folder is the user's alone: what the process creates, and what an older run left.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/private_files.h"

namespace tolvo {
namespace {

namespace fs = std::filesystem;

// lstat reads a symlink itself rather than its target, and masking with 07777 keeps the
// permission, setuid, setgid and sticky bits while dropping the file-type bits.
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

class PrivateFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the six X's in place and creates the directory with mode 0700, which gives
    // each test a fresh root of its own.
    char tmpl[] = "/tmp/tolvo-private-XXXXXX";
    ASSERT_TRUE(::mkdtemp(tmpl));
    root = tmpl;
  }
  // remove_all deletes symlinks without following them, so the only files removed are those under
  // root, outside.txt among them.
  void TearDown() override { fs::remove_all(root); }
  fs::path root;
};

TEST_F(PrivateFiles, AnOlderTreeIsTightenedAndLinksAreLeftAlone) {
  const fs::path data = root / "data", outside = root / "outside.txt";
  fs::create_directories(data / "webview/data/localstorage");
  fs::create_directories(data / "logs");
  std::ofstream(data / "signin.sqlite") << "x";
  std::ofstream(data / "webview/data/localstorage/app.sqlite3") << "x";
  std::ofstream(data / "logs/sidecar.log") << "x";
  std::ofstream(outside) << "x";
  fs::create_symlink(outside, data / "link");
  struct Case {
    fs::path path;
    unsigned before, after;
  };
  // Directories drop to 0700 and files drop to 0600 from any wider mode, such as 0777 to 0700 or
  // 0666 to 0600. outside.txt, reached only through the link in the tree, must keep 0644.
  const Case cases[] = {{data, 0755, 0700},
                        {data / "webview", 0777, 0700},
                        {data / "webview/data/localstorage", 0755, 0700},
                        {data / "logs", 0711, 0700},
                        {data / "signin.sqlite", 0644, 0600},
                        {data / "webview/data/localstorage/app.sqlite3", 0666, 0600},
                        {data / "logs/sidecar.log", 0644, 0600},
                        {outside, 0644, 0644}};
  // The modes are set explicitly, because otherwise the umask in force would decide what the
  // streams and create_directories produced.
  for (const auto& c : cases) ::chmod(c.path.c_str(), c.before);
  make_tree_private(data.string());
  for (const auto& c : cases) EXPECT_EQ(mode_of(c.path), c.after) << c.path;
  EXPECT_TRUE(fs::is_symlink(data / "link"));
}

TEST_F(PrivateFiles, DirectoriesAreMadePrivateNewOrOld) {
  const fs::path made = root / "a/b/sessions";
  // Every directory the call creates must end at 0700, the intermediate a and a/b as well as the
  // last one.
  ASSERT_TRUE(create_private_directories(made.string()));
  for (auto p : {root / "a", root / "a/b", made}) EXPECT_EQ(mode_of(p), 0700u) << p;
  ::chmod(made.c_str(), 0777);
  // A second call on a directory that already exists, and that was opened up to 0777, must still
  // succeed and must tighten it back to 0700.
  ASSERT_TRUE(create_private_directories(made.string()));
  EXPECT_EQ(mode_of(made), 0700u);
}

TEST_F(PrivateFiles, WhatTheProcessCreatesIsPrivate) {
  // umask returns the mask it replaced. Setting 022 first gives a known starting value, and the
  // saved mask is put back at the end so that later tests are unaffected.
  const mode_t before = ::umask(022);
  use_private_file_mask();
  use_private_file_mask();  // a second call keeps the mask of the start
  // Even after two calls, started_file_mask reports the 022 that was in force before the private
  // mask, not the private mask itself.
  EXPECT_EQ(started_file_mask(), 022u);
  std::ofstream(root / "created") << "x";
  fs::create_directory(root / "folder");
  // A file stream creates with 0666 and create_directory with 0777, so 0600 and 0700 here mean the
  // private mask takes away every group and other bit.
  EXPECT_EQ(mode_of(root / "created"), 0600u);
  EXPECT_EQ(mode_of(root / "folder"), 0700u);
  ::umask(before);
}

}  // namespace
}  // namespace tolvo
