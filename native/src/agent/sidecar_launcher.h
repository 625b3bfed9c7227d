// Finding and starting the agent program: the packaged executable in the resource
// folder's "sidecar" folder, or its dist/index.js run by a Node.js runtime: the one shipped
// in the resource folder, or one found on the machine. The lookup is a plain function of its inputs so every order can
// be tested.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "framework/app.h"
#include "support/process.h"

namespace tolvo {

struct SidecarLaunch {
  std::string program;                 // path of the packaged executable or of a runtime
  std::vector<std::string> arguments;  // empty, or {"dist/index.js"}
  std::string working_dir;             // resource folder + "sidecar"
};

// What the lookup reads from the process: VARNEL_NODE_PATH, HOME and the fixed paths.
struct SidecarLookup {
  std::optional<std::string> node_path;  // raw bytes of VARNEL_NODE_PATH
  std::optional<std::string> home;
  std::vector<std::string> runtime_paths;
  static SidecarLookup from_environment();
};

// The fixed runtime paths, in the order they are tried.
const std::vector<std::string>& fixed_runtime_paths();

// The Node.js runtime shipped with the program, relative to the resource folder; tried
// after VARNEL_NODE_PATH and before the fixed paths.
const char* own_runtime_path();

// The one entry of the version-manager folder to use: the highest vX.Y.Z name by
// numeric comparison; names that are no version sort below versions, by byte order.
std::optional<std::string> pick_version_entry(const std::vector<std::string>& names);

Result<SidecarLaunch> locate_sidecar(const std::string& resource_dir, const SidecarLookup& lookup);

struct SpawnedSidecar {
  ChildProcess child;  // still holds the output pipes
  PipeWriter stdin;
};

// Locates, prepares and starts the agent with piped standard streams.
asio::awaitable<Result<SpawnedSidecar>> spawn_sidecar(App app);
asio::awaitable<Result<SpawnedSidecar>> spawn_sidecar_with(std::string resource_dir, SidecarLookup lookup);

}  // namespace tolvo
