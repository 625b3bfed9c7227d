/*
 * Keeps the data directory private in three ways. A 077 umask covers the whole process, and the
 * mask found before it is remembered for children. A walk tightens an existing tree. A creator
 * makes each missing directory level 0700.
 */
#include "support/private_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace tolvo {

namespace {

std::string os_error(int err) { return std::strerror(err); }

// The status passed in is the link's own, so a symbolic link is neither directory nor regular file
// and is left unchanged; a failed permissions call is ignored.
void make_private(const std::filesystem::path& p, const std::filesystem::file_status& st) {
  std::error_code ec;
  if (std::filesystem::is_directory(st))
    std::filesystem::permissions(p, std::filesystem::perms::owner_all, ec);
  else if (std::filesystem::is_regular_file(st))
    std::filesystem::permissions(p, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, ec);
}

}  // namespace

namespace {
// Set once at start-up, before any thread; read by spawned children before they exec.
mode_t g_started_mask = 022;
bool g_started_mask_known = false;
}  // namespace

void use_private_file_mask() {
  mode_t before = ::umask(077);
  // Only the first call records the mask, since a later umask would return the 077 set here.
  if (!g_started_mask_known) g_started_mask = before;
  g_started_mask_known = true;
}

mode_t started_file_mask() { return g_started_mask; }

void make_tree_private(const std::string& root) {
  namespace fs = std::filesystem;
  std::error_code ec;
  auto top = fs::symlink_status(root, ec);
  if (ec || !fs::is_directory(top)) return;
  make_private(root, top);
  // Folders are tightened before they are entered, so nothing inside is reachable meanwhile.
  for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    auto st = it->symlink_status(ec);
    // An entry whose status cannot be read is skipped; clearing ec keeps the loop condition from
    // ending the walk.
    if (ec) {
      ec.clear();
      continue;
    }
    make_private(it->path(), st);
  }
}

Result<void> create_private_directories(const std::string& dir) {
  if (dir.empty()) return fail(os_error(ENOENT));
  // Each prefix ending before a '/' is created in turn, starting at index 1 so a leading '/' gives
  // no empty prefix: "/a/b" makes "/a", then "/a/b".
  for (size_t pos = 1;; ++pos) {
    pos = dir.find('/', pos);
    std::string part = dir.substr(0, pos);
    // EEXIST lets existing levels pass with their modes unchanged; the stat below checks only the
    // last level.
    if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return fail(os_error(errno));
    if (pos == std::string::npos) break;
  }
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0) return fail(os_error(errno));
  if (!S_ISDIR(st.st_mode)) return fail(os_error(ENOTDIR));
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return fail(os_error(errno));
  return {};
}

}  // namespace tolvo
