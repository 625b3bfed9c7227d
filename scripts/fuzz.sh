#!/usr/bin/env bash
# Runs every fuzzer for SECONDS on its seeds (native/fuzz/corpus/<name>) and a corpus that
# grows under build/fuzz-corpus/<name>.   scripts/fuzz.sh BUILD_DIR SECONDS
# Every native/fuzz/*_fuzz.cpp must have been built into BUILD_DIR. Findings are written to
# build/fuzz-findings/; the log of each run is build/fuzz-<name>.log. All targets run even
# after one fails; the exit status is 1 when any did.
# FUZZ_CORPUS_DIR moves the growing corpora elsewhere; FUZZ_JOBS=N runs N processes per target.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir=${1:?build folder of the fuzzers}
seconds=${2:?seconds per fuzzer}
out=$root/build
corpora=${FUZZ_CORPUS_DIR:-$out/fuzz-corpus}
jobs=${FUZZ_JOBS:-1}
findings=$out/fuzz-findings
mkdir -p "$findings"

# The JSON parser gets room for long texts; the others' inputs stay short, which keeps them fast.
max_len() { case $1 in json_fuzz) echo 65536 ;; url_fuzz | storage_state_fuzz) echo 1024 ;; *) echo 2048 ;; esac; }

failed=()
for src in "$root"/native/fuzz/*_fuzz.cpp; do
  name=$(basename "$src" .cpp)
  f=$dir/$name
  if [[ ! -x $f ]]; then
    echo "fuzz: $f is not built (run make fuzz-build)" >&2
    failed+=("$name")
    continue
  fi
  echo "fuzz: $name for ${seconds}s"
  mkdir -p "$corpora/$name"
  seeds=()
  [[ -d $root/native/fuzz/corpus/$name ]] && seeds=("$root/native/fuzz/corpus/$name")
  log=$out/fuzz-$name.log
  parallel=()
  (( jobs > 1 )) && parallel=(-jobs="$jobs" -workers="$jobs")
  # libFuzzer writes the logs of -jobs into the working folder.
  work=$out/fuzz-work/$name
  mkdir -p "$work"
  if (cd "$work" && "$f" -max_total_time="$seconds" -max_len="$(max_len "$name")" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$findings/$name-" "${parallel[@]}" \
      "$corpora/$name" "${seeds[@]}" >"$log" 2>&1); then
    # The last progress line: executions, coverage, corpus.
    grep -hE '^#[0-9]+' "$log" "$work"/fuzz-*.log 2>/dev/null | tail -n 1 || true
  else
    tail -n 40 "$log"
    failed+=("$name")
  fi
done
if (( ${#failed[@]} )); then
  echo "fuzz: failed: ${failed[*]} (inputs in $findings)" >&2
  exit 1
fi
