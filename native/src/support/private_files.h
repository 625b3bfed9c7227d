// The application data directory holds the user's secrets (session cookies, the account
// token, the résumé): folders 0700, files 0600, whoever creates them.
#pragma once

#include <sys/types.h>

#include <string>

#include "support/result.h"

namespace tolvo {

// Sets the process's file-mode mask so that everything created from now on, by us, by the
// web view's processes or by the agent, is private to the user.
void use_private_file_mask();

// The file-mode mask the process had before its first use_private_file_mask(). Programs
// the app starts for the user (a browser for a link, a system tool) get it back: what
// they make is the user's own, not the app's private data.
mode_t started_file_mask();

// Tightens what already lies under root (folders 0700, files 0600), root included. Links
// are neither followed nor changed; what cannot be changed is skipped.
void make_tree_private(const std::string& root);

// Creates the directory and its missing parents, each new one 0700, and makes the
// directory itself 0700 when it existed with a wider mode.
Result<void> create_private_directories(const std::string& dir);

}  // namespace tolvo
