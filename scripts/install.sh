#!/usr/bin/env bash
# Installs the built app into a prefix and registers it for tolvo: links.
#   scripts/install.sh DESTDIR PREFIX     (make install [PREFIX=/usr/local] [DESTDIR=…])
# Layout: PREFIX/lib/tolvo/{tolvo,sidecar/,node/} (the program's resource folder is its own
# folder; node/ the agent's runtime with its licence), PREFIX/bin/tolvo (a link), the .desktop
# file, the AppStream metadata and the icons under PREFIX/share.
# With a DESTDIR (a staging tree for a package) nothing is registered for the user.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
destdir=${1-}
prefix=${2:-/usr/local}
app=${TOLVO_APP_DIR:-$root/build/app}
id=ru.varnel.tolvo

[[ $prefix == /* ]] || { echo "install: PREFIX must be an absolute path: $prefix" >&2; exit 1; }
[[ $prefix != *[[:space:]]* ]] || { echo "install: PREFIX may not contain blanks: $prefix" >&2; exit 1; }
[[ -x $app/tolvo ]] || { echo "install: $app/tolvo is not built (run make build)" >&2; exit 1; }
[[ -f $app/sidecar/dist/index.js ]] || { echo "install: the agent is not built in $app/sidecar (run make build)" >&2; exit 1; }
[[ -x $app/node/bin/node && -f $app/node/LICENSE ]] || { echo "install: the agent's runtime is not in $app/node (run make build)" >&2; exit 1; }

dest=$destdir$prefix
libdir=$dest/lib/tolvo
share=$dest/share

install -d "$libdir" "$dest/bin" "$share/applications" "$share/metainfo"
install -m 0755 "$app/tolvo" "$libdir/tolvo"
rm -rf "$libdir/sidecar" "$libdir/node"
cp -R "$app/sidecar" "$libdir/sidecar"
install -D -m 0755 "$app/node/bin/node" "$libdir/node/bin/node"
install -m 0644 "$app/node/LICENSE" "$libdir/node/LICENSE"
ln -sfn ../lib/tolvo/tolvo "$dest/bin/tolvo"

icons=$root/native/icons
for pair in 32x32:32x32.png 128x128:128x128.png 256x256:128x128@2x.png 512x512:icon.png; do
  size=${pair%%:*}
  install -D -m 0644 "$icons/${pair#*:}" "$share/icons/hicolor/$size/apps/$id.png"
done

sed "s|@BINDIR@|$prefix/bin|g" "$root/native/packaging/$id.desktop.in" >"$share/applications/$id.desktop"
chmod 0644 "$share/applications/$id.desktop"
install -m 0644 "$root/native/packaging/$id.metainfo.xml" "$share/metainfo/$id.metainfo.xml"

# A staging tree leaves the caches and the user's defaults to the package's own scripts.
if [[ -z $destdir ]]; then
  if command -v update-desktop-database >/dev/null; then
    update-desktop-database -q "$share/applications" || true
  fi
  if command -v gtk-update-icon-cache >/dev/null && [[ -f $share/icons/hicolor/index.theme ]]; then
    gtk-update-icon-cache -q -t "$share/icons/hicolor" || true
  fi
  if command -v xdg-mime >/dev/null; then
    xdg-mime default "$id.desktop" x-scheme-handler/tolvo
  else
    echo "install: xdg-mime not found; tolvo: links are not registered" >&2
  fi
  data_dirs=":${XDG_DATA_HOME:-$HOME/.local/share}:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}:"
  if [[ $data_dirs != *":$prefix/share:"* && $data_dirs != *":$prefix/share/:"* ]]; then
    echo "install: $prefix/share is not among the desktop's data folders; add it to XDG_DATA_DIRS" >&2
  fi
fi
echo "installed Tolvo into $dest"
