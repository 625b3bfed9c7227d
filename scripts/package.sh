#!/usr/bin/env bash
# Builds the Debian package of the installed files:   scripts/package.sh OUTDIR  (make package)
# The tree is staged by the install step itself under PREFIX=/usr, so the package holds the
# same files as `make install PREFIX=/usr`; CPack (native/packaging/) wraps that tree.
# Result: OUTDIR/tolvo_<version>_<arch>.deb. TOLVO_SHLIBDEPS=OFF leaves out the linked
# libraries' packages (quicker; for the install test, which checks the file list).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${1:?usage: package.sh OUTDIR}
mkdir -p "$out"
out=$(cd "$out" && pwd)
stage=$out/stage

rm -rf "$stage" "$out/cmake" "$out/cpack" "$out"/tolvo_*.deb
TOLVO_APP_DIR=${TOLVO_APP_DIR:-$root/build/app} "$root/scripts/install.sh" "$stage" /usr >/dev/null
# Debian ships programs without their debugging sections (the runtime's own included).
strip --strip-debug --strip-unneeded "$stage/usr/lib/tolvo/tolvo" "$stage/usr/lib/tolvo/node/bin/node"

cmake -S "$root/native/packaging" -B "$out/cmake" -DTOLVO_STAGE="$stage/usr" \
  -DTOLVO_SHLIBDEPS="${TOLVO_SHLIBDEPS:-ON}" >/dev/null
(cd "$out/cmake" && cpack -G DEB -B "$out/cpack" >/dev/null 2>"$out/cpack.log") ||
  { cat "$out/cpack.log" >&2; exit 1; }
debs=("$out"/cpack/tolvo_*.deb)
[[ -f ${debs[0]} && ${#debs[@]} == 1 ]] || { echo "package: cpack made no package" >&2; exit 1; }
mv "${debs[0]}" "$out/"
rm -rf "$out/cpack" "$out/cmake" "$out/cpack.log" "$stage"
echo "$out/$(basename "${debs[0]}")"
