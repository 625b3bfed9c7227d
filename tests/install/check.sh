#!/usr/bin/env bash
# The install step, its undoing and the Debian package, on throwaway trees:
#   tests/install/check.sh        (TOLVO_APP_DIR: the built app folder, default build/app;
#                                  TOLVO_AGENT_CHECK: the agent_check tool, default build/native/agent_check)
# Nothing here touches the real prefix or the user's desktop registration: every run
# has its own DESTDIR, or its own prefix and home.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
export TOLVO_APP_DIR=${TOLVO_APP_DIR:-$root/build/app}
id=ru.varnel.tolvo
tmp=$(mktemp -d /tmp/tolvo-install-check-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
# Every entry under a folder with its type, mode and link target; directories left out.
listing() { (cd "$1" && find . -mindepth 1 -not -type d -printf '%y %m %p %l\n' | LC_ALL=C sort); }
expect_installed() { # dest prefix
  local dest=$1$2
  [[ -x $dest/lib/tolvo/tolvo && -f $dest/lib/tolvo/sidecar/dist/index.js ]] || fail "$dest: program or agent missing"
  [[ -x $dest/lib/tolvo/node/bin/node && -s $dest/lib/tolvo/node/LICENSE ]] || fail "$dest: the agent's runtime or its licence missing"
  [[ $(readlink "$dest/bin/tolvo") == ../lib/tolvo/tolvo && -x $dest/bin/tolvo ]] || fail "$dest/bin/tolvo is not the link"
  grep -qx "Exec=$2/bin/tolvo %u" "$dest/share/applications/$id.desktop" || fail "$dest: desktop entry does not start $2/bin/tolvo"
  grep -qx "MimeType=x-scheme-handler/tolvo;" "$dest/share/applications/$id.desktop" || fail "$dest: no tolvo: scheme"
  desktop-file-validate "$dest/share/applications/$id.desktop" >&2 || fail "$dest: the desktop entry does not validate"
  appstreamcli validate --no-net --pedantic "$dest/share/metainfo/$id.metainfo.xml" >/dev/null ||
    fail "$dest: the AppStream metadata does not validate: $(appstreamcli validate --no-net --pedantic "$dest/share/metainfo/$id.metainfo.xml")"
  for size in 32x32 128x128 256x256 512x512; do
    [[ -f $dest/share/icons/hicolor/$size/apps/$id.png ]] || fail "$dest: icon $size missing"
  done
}

# 1. A staged install holds the layout under any prefix; uninstalling it leaves only
#    what was there before and is not Tolvo's.
for prefix in /usr/local /opt/tolvo-check; do
  destdir=$tmp/stage${prefix//\//_}
  dest=$destdir$prefix
  mkdir -p "$dest/bin" "$dest/share/applications"
  echo keep >"$dest/bin/other-tool"
  echo keep >"$dest/share/applications/other.desktop"
  "$root/scripts/install.sh" "$destdir" "$prefix" >/dev/null
  expect_installed "$destdir" "$prefix"
  "$root/scripts/uninstall.sh" "$destdir" "$prefix" >/dev/null
  left=$(listing "$destdir")
  want=$'f 644 ./'"${prefix#/}"$'/bin/other-tool \nf 644 ./'"${prefix#/}"'/share/applications/other.desktop '
  [[ $left == "$want" ]] || fail "uninstall from $destdir left: $left"
  [[ ! -e $dest/lib/tolvo ]] || fail "$dest/lib/tolvo is still there"
done

# A command of the same name that is not Tolvo's link stays.
destdir=$tmp/foreign
"$root/scripts/install.sh" "$destdir" /usr >/dev/null
rm "$destdir/usr/bin/tolvo" && echo '#!/bin/sh' >"$destdir/usr/bin/tolvo"
"$root/scripts/uninstall.sh" "$destdir" /usr >/dev/null 2>&1
[[ -f $destdir/usr/bin/tolvo ]] || fail "uninstall removed a bin/tolvo that was not its link"

# The argument checks of both steps.
for bad in relative/prefix "/with blank"; do
  for step in install uninstall; do
    if "$root/scripts/$step.sh" "$tmp/bad" "$bad" >/dev/null 2>&1; then fail "$step accepted PREFIX '$bad'"; fi
  done
done
[[ ! -e $tmp/bad ]] || fail "a refused PREFIX still wrote files"

# 2. Installing for the user registers the tolvo: handler in that user's home; undoing
#    it drops the default only while it still names Tolvo.
for case in "ours:" "changed:other.desktop"; do
  name=${case%%:*} replaced=${case#*:}
  home=$tmp/home-$name prefix=$tmp/prefix-$name
  mkdir -p "$home/.config"
  printf '[Default Applications]\ntext/plain=editor.desktop\n' >"$home/.config/mimeapps.list"
  user_env=(env -u XDG_CURRENT_DESKTOP -u KDE_SESSION_VERSION HOME="$home" XDG_CONFIG_HOME="$home/.config"
    XDG_DATA_HOME="$home/.local/share" XDG_DATA_DIRS="$prefix/share:/usr/share")
  "${user_env[@]}" "$root/scripts/install.sh" "" "$prefix" >/dev/null
  expect_installed "" "$prefix"
  [[ $("${user_env[@]}" xdg-mime query default x-scheme-handler/tolvo) == "$id.desktop" ]] ||
    fail "install did not make Tolvo the tolvo: handler"
  if [[ -n $replaced ]]; then
    "${user_env[@]}" xdg-mime default "$replaced" x-scheme-handler/tolvo
  fi
  "${user_env[@]}" "$root/scripts/uninstall.sh" "" "$prefix" >/dev/null
  want=$'[Default Applications]\ntext/plain=editor.desktop'
  [[ -n $replaced ]] && want+=$'\nx-scheme-handler/tolvo='"$replaced"
  [[ $(cat "$home/.config/mimeapps.list") == "$want" ]] ||
    fail "($name) mimeapps.list after uninstall: $(cat "$home/.config/mimeapps.list")"
  [[ ! -e $prefix/lib/tolvo && ! -e $prefix/bin/tolvo && ! -e $prefix/share/applications/$id.desktop ]] ||
    fail "($name) uninstall left Tolvo's files in $prefix"
  ! grep -q tolvo "$prefix/share/applications/mimeinfo.cache" 2>/dev/null || fail "($name) desktop database still names Tolvo"
done

# 3. The package holds what `make install PREFIX=/usr` installs, with the same modes and
#    links, and declares what it needs. (Without dpkg-shlibdeps, which takes a while: the
#    file list and the declared dependencies are what is checked here.)
version=$(sed -n 's/^project(tolvo VERSION \([0-9.]*\).*/\1/p' "$root/native/CMakeLists.txt")
deb=$(TOLVO_SHLIBDEPS=OFF "$root/scripts/package.sh" "$tmp/package")
[[ $deb == "$tmp/package/tolvo_${version}_$(dpkg --print-architecture).deb" ]] || fail "package file is $deb"
"$root/scripts/install.sh" "$tmp/usr-install" /usr >/dev/null
dpkg-deb -x "$deb" "$tmp/unpacked"
diff <(listing "$tmp/usr-install") <(listing "$tmp/unpacked") >&2 || fail "the package's files differ from an install under /usr"
[[ $(dpkg-deb -f "$deb" Package) == tolvo && $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "package name or version"
depends=$(dpkg-deb -f "$deb" Depends)
for need in "libwebkit2gtk-4.1-0" "chromium"; do
  [[ ", $depends," == *", $need,"* ]] || fail "Depends lacks $need: $depends"
done
[[ $depends != *nodejs* ]] || fail "Depends names nodejs, which the package carries itself: $depends"
dpkg-deb --ctrl-tarfile "$deb" | tar -x -C "$tmp" ./postinst ./postrm
for script in postinst postrm; do
  [[ -x $tmp/$script ]] && sh -n "$tmp/$script" && grep -q update-desktop-database "$tmp/$script" ||
    fail "$script does not refresh the desktop database"
done

# 4. The packaged agent starts on the package's own runtime with no Node.js on the machine:
#    in a private mount namespace an empty, non-executable file covers every node that the
#    agent lookup's fixed paths or the executable path would find.
agent_check=${TOLVO_AGENT_CHECK:-$root/build/native/agent_check}
: >"$tmp/no-node" && chmod 0644 "$tmp/no-node" && mkdir -p "$tmp/empty-home"
namespace=(unshare --mount --propagation private)
[[ $(id -u) == 0 ]] || namespace=(unshare --user --map-root-user --mount --propagation private)
out=$(env -u VARNEL_NODE_PATH HOME="$tmp/empty-home" "${namespace[@]}" bash -c '
  cover=$1; shift
  for node in /opt/homebrew/bin/node /usr/local/bin/node /usr/bin/node /opt/local/bin/node $(type -aP node); do
    if [[ -e $node ]]; then mount --bind "$cover" "$node" || exit 1; fi
  done
  if [[ -n $(type -aP node) ]]; then echo "node is still on the path: $(type -aP node)"; exit 1; fi
  exec "$@"' _ "$tmp/no-node" "$agent_check" "$tmp/unpacked/usr/lib/tolvo" 2>&1) ||
  fail "the packaged agent did not start without the machine's Node.js: $out"
[[ $out == *"runtime: $tmp/unpacked/usr/lib/tolvo/node/bin/node"* ]] || fail "the packaged agent ran on another runtime: $out"

((failures == 0)) || { echo "install check: $failures failure(s)" >&2; exit 1; }
echo "install check passed"
