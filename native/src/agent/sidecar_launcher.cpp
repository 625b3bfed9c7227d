/*
 * Chooses the agent program and starts it. locate_sidecar tries, in order, the packaged
 * executable, the VARNEL_NODE_PATH runtime, the runtime under the resource folder, the fixed
 * system paths, the top entry of the nvm versions folder and the fnm default alias, and returns
 * the first that exists. spawn_sidecar_with then prepares a program whose path mentions neither
 * node nor npx, using chmod, xattr and a found ldid. It starts the program with piped streams and
 * hands back the child and its stdin.
 */
#include "agent/sidecar_launcher.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "support/json.h"
#include "support/line_reader.h"

namespace tolvo {

namespace {

// Any path stat can resolve counts, a directory included.
bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::string join(const std::string& base, std::string_view rest) {
  // An empty base yields rest alone, and a trailing slash is not doubled: "a/" and "b" give "a/b".
  if (base.empty()) return std::string(rest);
  if (base.back() == '/') return base + std::string(rest);
  return base + "/" + std::string(rest);
}

// "v20.11.1" → the three numbers as digit strings without leading zeros.
std::optional<std::array<std::string_view, 3>> version_parts(std::string_view name) {
  // Six characters is the shortest form, as in "v1.2.3". Leading zeros are dropped, so "v020.01.0"
  // gives "20", "1", "0"; a suffix such as "-rc" or a missing part gives nullopt.
  if (name.size() < 6 || name[0] != 'v') return std::nullopt;
  std::array<std::string_view, 3> parts;
  std::string_view rest = name.substr(1);
  for (int i = 0; i < 3; ++i) {
    std::size_t n = 0;
    while (n < rest.size() && rest[n] >= '0' && rest[n] <= '9') ++n;
    if (n == 0) return std::nullopt;
    std::string_view digits = rest.substr(0, n);
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    parts[i] = digits;
    rest.remove_prefix(n);
    if (i < 2) {
      if (rest.empty() || rest.front() != '.') return std::nullopt;
      rest.remove_prefix(1);
    }
  }
  if (!rest.empty()) return std::nullopt;
  return parts;
}

// Numeric order of digit strings of any length.
int compare_number(std::string_view a, std::string_view b) {
  // This works because leading zeros were stripped: a longer digit string is the larger number, so
  // "9" sorts below "10", and equal lengths compare bytewise.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

bool entry_less(const std::string& a, const std::string& b) {
  auto va = version_parts(a), vb = version_parts(b);
  if (va && vb) {
    for (int i = 0; i < 3; ++i)
      if (int c = compare_number((*va)[i], (*vb)[i])) return c < 0;
    // Numerically equal versions such as "v20.1.0" and "v020.1.0" fall back to byte order, which
    // keeps the ordering strict.
    return a < b;
  }
  if (va || vb) return vb.has_value();  // every version above every other name
  return a < b;
}

}  // namespace

const std::vector<std::string>& fixed_runtime_paths() {
  static const std::vector<std::string> paths = {"/opt/homebrew/bin/node", "/usr/local/bin/node", "/usr/bin/node",
                                                 "/opt/local/bin/node"};
  return paths;
}

const char* own_runtime_path() { return "node/bin/node"; }

SidecarLookup SidecarLookup::from_environment() {
  SidecarLookup l;
  if (const char* v = std::getenv("VARNEL_NODE_PATH")) l.node_path = v;
  if (const char* h = std::getenv("HOME")) l.home = h;
  l.runtime_paths = fixed_runtime_paths();
  return l;
}

std::optional<std::string> pick_version_entry(const std::vector<std::string>& names) {
  if (names.empty()) return std::nullopt;
  // max_element returns the first of equal maxima; for example, {"v18.2.0", "v20.1.0", "system"}
  // gives "v20.1.0".
  return *std::max_element(names.begin(), names.end(), entry_less);
}

Result<SidecarLaunch> locate_sidecar(const std::string& resource_dir, const SidecarLookup& lookup) {
  SidecarLaunch launch;
  // working_dir is the sidecar folder in every outcome, so dist/index.js resolves against it.
  launch.working_dir = join(resource_dir, "sidecar");
  const std::string packaged = join(launch.working_dir, "sidecar-mac-arm64");
  if (exists(packaged)) {
    launch.program = packaged;
    return launch;
  }
  launch.arguments = {"dist/index.js"};
  // A VARNEL_NODE_PATH that is not valid UTF-8, or that names nothing, is skipped rather than
  // treated as an error.
  if (lookup.node_path && is_valid_utf8(*lookup.node_path) && exists(*lookup.node_path)) {
    launch.program = *lookup.node_path;
    return launch;
  }
  // The runtime shipped in the program's own folder: an install needs no Node.js of the machine's.
  if (const std::string own = join(resource_dir, own_runtime_path()); exists(own)) {
    launch.program = own;
    return launch;
  }
  for (const auto& p : lookup.runtime_paths) {
    if (exists(p)) {
      launch.program = p;
      return launch;
    }
  }
  const std::string not_found = "Sidecar бинарник не найден (" + to_valid_utf8(packaged) +
                                "), и Node.js тоже не установлен. Пересобери приложение или установи Node 20+ "
                                "(brew install node).";
  // Without HOME the version managers cannot be searched, so the lookup fails here.
  if (!lookup.home) return fail(not_found);
  const std::string nvm = join(*lookup.home, ".nvm/versions/node");
  std::vector<std::string> names;
  std::error_code ec;
  // A missing nvm folder, or an error partway through the listing, ends the listing with the names
  // gathered so far.
  for (std::filesystem::directory_iterator it(nvm, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  // Only the single top entry is tried; if it has no bin/node, older versions are not considered.
  if (auto chosen = pick_version_entry(names)) {
    std::string node = join(join(nvm, *chosen), "bin/node");
    if (exists(node)) {
      launch.program = node;
      return launch;
    }
  }
  const std::string alias = join(*lookup.home, ".local/share/fnm/aliases/default/bin/node");
  if (exists(alias)) {
    launch.program = alias;
    return launch;
  }
  return fail(not_found);
}

asio::awaitable<Result<SpawnedSidecar>> spawn_sidecar_with(std::string resource_dir, SidecarLookup lookup) {
  auto launch = locate_sidecar(resource_dir, lookup);
  if (!launch) co_return fail(launch.error());
  const std::string& program = launch->program;
  const std::string text = to_valid_utf8(program);
  // The test runs on the whole path text, so runtimes named with "node" or "npx" skip the
  // preparation, and so does a packaged path under a folder whose name contains either.
  if (text.find("npx") == std::string::npos && text.find("node") == std::string::npos) {
    // Lets a packaged executable run as the system of its origin expects; every
    // outcome here is ignored.
    if (exists(program)) ::chmod(program.c_str(), 0755);
    std::vector<std::string> unquarantine = {"-dr", "com.apple.quarantine", program};
    co_await run_and_wait(std::string("xattr"), std::move(unquarantine));
    static const std::string signing_tools[] = {"/opt/homebrew/bin/ldid", "/usr/local/bin/ldid"};
    for (const std::string& tool : signing_tools) {
      if (!exists(tool)) continue;
      std::vector<std::string> sign = {"-S", program};
      co_await run_and_wait(tool, std::move(sign));
      break;
    }
  }
  SpawnRequest req;
  req.program = program;
  req.args = launch->arguments;
  req.working_dir = launch->working_dir;
  req.env_set.emplace_back("FORCE_COLOR", "0");
  auto ex = co_await asio::this_coro::executor;
  auto child = spawn_child(ex, req);
  if (!child) co_return fail("spawn sidecar failed (" + text + "): " + child.error());
  // stdin is taken from the child here; stdout and stderr stay with it for start_sidecar_readers.
  auto in = child->take_stdin();
  if (!in) co_return fail("sidecar stdin missing");
  co_return SpawnedSidecar{std::move(*child), std::move(*in)};
}

asio::awaitable<Result<SpawnedSidecar>> spawn_sidecar(App app) {
  auto dir = app.resource_dir();
  if (!dir) co_return fail(dir.error());
  co_return co_await spawn_sidecar_with(*dir, SidecarLookup::from_environment());
}

}  // namespace tolvo
