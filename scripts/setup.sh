#!/usr/bin/env bash
# Installs what building, running and testing need: Debian packages (one apt-get update,
# only when something is missing) and each JavaScript folder's npm packages (only when
# its lock file changed). Safe to run again; quick when nothing is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev libboost1.81-dev nlohmann-json3-dev libbrotli-dev libidn2-dev
  googletest libgtest-dev libgmock-dev
  xvfb xauth x11-utils dbus dbus-x11 at-spi2-core python3-gi gir1.2-atspi-2.0 webkit2gtk-driver
  chromium chromium-driver fonts-dejavu-core xdotool openbox imagemagick openssl ca-certificates desktop-file-utils appstream xdg-utils file
  nodejs npm
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# The machine's own Node.js 20 may come from outside Debian; keep it when it is there.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for p in "${missing[@]}"; do [[ $p == nodejs || $p == npm ]] || filtered+=("$p"); done
  missing=("${filtered[@]}")
fi
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""; [[ $(id -u) == 0 ]] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

for dir in web agent tests/e2e; do
  [[ -f $dir/package-lock.json ]] || continue
  stamp=$dir/node_modules/.tolvo-lock
  if [[ ! -f $stamp ]] || ! cmp -s "$dir/package-lock.json" "$stamp"; then
    echo "setup: npm ci in $dir"
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
    cp "$dir/package-lock.json" "$stamp"
  fi
done
