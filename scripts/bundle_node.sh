#!/usr/bin/env bash
# Puts the machine's Node.js (the one the agent is built and tested with) into the app
# folder, so the program and its package carry their own runtime:
#   scripts/bundle_node.sh APP_DIR     (make build)  →  APP_DIR/node/bin/node, APP_DIR/node/LICENSE
# Quick when the copy is already that runtime.
set -euo pipefail
dest=${1:?usage: bundle_node.sh APP_DIR}/node
found=$(command -v node) || { echo "bundle_node: no Node.js on the path" >&2; exit 1; }
src=$(readlink -f "$found")
major=$("$src" -p 'process.versions.node.split(".")[0]')
((major >= 20)) || { echo "bundle_node: the agent needs Node.js 20 or later; $src is $("$src" --version)" >&2; exit 1; }

# The licence sits beside the runtime in Node.js's own archives, in the package's
# documentation folder when a distribution installed it.
bindir=$(dirname "$src")
licence=""
for f in "$bindir/../LICENSE" "$bindir/../share/doc/node/LICENSE" /usr/share/doc/nodejs/LICENSE; do
  [[ -f $f ]] && licence=$f && break
done
[[ -n $licence ]] || { echo "bundle_node: no licence found for $src" >&2; exit 1; }

same() { [[ -f $2 && $(stat -c '%s %Y' "$1") == $(stat -c '%s %Y' "$2") ]]; }
same "$src" "$dest/bin/node" && same "$licence" "$dest/LICENSE" && exit 0
rm -rf "$dest"
install -d "$dest/bin"
cp -p "$src" "$dest/bin/node"
cp -p "$licence" "$dest/LICENSE"
chmod 0755 "$dest/bin/node"
chmod 0644 "$dest/LICENSE"
echo "bundle_node: $("$dest/bin/node" --version) from $src"
