#!/usr/bin/env bash
# Removes what scripts/install.sh put into a prefix, and nothing else.
#   scripts/uninstall.sh DESTDIR PREFIX     (make uninstall [PREFIX=/usr/local] [DESTDIR=…])
# Shared folders (bin, share/applications, share/metainfo, the icon theme) stay, even when empty.
# Without a DESTDIR the caches are refreshed and the user's tolvo: default is dropped,
# but only while it still names Tolvo and no other copy of Tolvo's entry is left.
set -euo pipefail
destdir=${1-}
prefix=${2:-/usr/local}
id=ru.varnel.tolvo
mime=x-scheme-handler/tolvo

[[ $prefix == /* ]] || { echo "uninstall: PREFIX must be an absolute path: $prefix" >&2; exit 1; }
[[ $prefix != *[[:space:]]* ]] || { echo "uninstall: PREFIX may not contain blanks: $prefix" >&2; exit 1; }

dest=$destdir$prefix
libdir=$dest/lib/tolvo
share=$dest/share

# The program's own folder: its binary, the agent and its runtime, then the folder if nothing
# else is in it.
rm -f "$libdir/tolvo"
rm -rf "$libdir/sidecar" "$libdir/node"
[[ -d $libdir ]] && rmdir "$libdir" 2>/dev/null || true
if [[ -d $libdir ]]; then
  echo "uninstall: $libdir holds files Tolvo did not install; left in place" >&2
fi

# The command is removed only while it is still the link to that folder.
if [[ -L $dest/bin/tolvo && $(readlink "$dest/bin/tolvo") == ../lib/tolvo/tolvo ]]; then
  rm -f "$dest/bin/tolvo"
elif [[ -e $dest/bin/tolvo || -L $dest/bin/tolvo ]]; then
  echo "uninstall: $dest/bin/tolvo is not Tolvo's link; left in place" >&2
fi

rm -f "$share/applications/$id.desktop" "$share/metainfo/$id.metainfo.xml"
for size in 32x32 128x128 256x256 512x512; do
  rm -f "$share/icons/hicolor/$size/apps/$id.png"
done

if [[ -z $destdir ]]; then
  if command -v update-desktop-database >/dev/null && [[ -d $share/applications ]]; then
    update-desktop-database -q "$share/applications" || true
  fi
  if command -v gtk-update-icon-cache >/dev/null && [[ -f $share/icons/hicolor/index.theme ]]; then
    gtk-update-icon-cache -q -t "$share/icons/hicolor" || true
  fi

  # install.sh registered the handler with `xdg-mime default`, which writes this file.
  list=${XDG_CONFIG_HOME:-$HOME/.config}/mimeapps.list
  still_installed=""
  IFS=: read -r -a data_dirs <<<"${XDG_DATA_HOME:-$HOME/.local/share}:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
  for dir in "${data_dirs[@]}"; do
    [[ -n $dir && -f $dir/applications/$id.desktop ]] && still_installed=$dir/applications/$id.desktop && break
  done
  if [[ -f $list && -z $still_installed ]]; then
    # Only our name leaves the [Default Applications] entry for the scheme; the entry
    # goes when nothing else is named in it; every other line stays as it is.
    awk -v key="$mime=" -v app="$id.desktop" '
      /^\[/ { indefault = ($0 == "[Default Applications]") }
      indefault && index($0, key) == 1 {
        n = split(substr($0, length(key) + 1), apps, ";")
        kept = ""
        for (i = 1; i <= n; i++) if (apps[i] != "" && apps[i] != app) kept = kept apps[i] ";"
        if (kept == "") next
        if (kept != substr($0, length(key) + 1) && kept != substr($0, length(key) + 1) ";") $0 = key kept
      }
      { print }
    ' "$list" >"$list.tolvo-new"
    if cmp -s "$list" "$list.tolvo-new"; then
      rm -f "$list.tolvo-new"
    else
      cat "$list.tolvo-new" >"$list" && rm -f "$list.tolvo-new"
    fi
  fi
fi
echo "removed Tolvo from $dest"
