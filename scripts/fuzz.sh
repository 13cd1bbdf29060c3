#!/usr/bin/env bash
# Builds one libFuzzer target with clang (address and undefined-behaviour
# sanitizers on) and runs it for the given number of seconds. Not part of CI.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

usage() {
  cat <<'EOF'
Usage: scripts/fuzz.sh <target> <seconds> [libFuzzer options...]
       scripts/fuzz.sh --list

Builds fuzz_<target> into build-fuzz/ (or $ORBIVUE_FUZZ_BUILD_DIR) with clang
and runs it for <seconds>. The working corpus grows in
build-fuzz/corpus/<target>, started from fuzz/seeds/<target>; a crash, hang
(10 s for one input) or leak is saved in build-fuzz/findings/<target>/ and
ends the run with a non-zero status. Re-run one saved input with:

  build-fuzz/bin/fuzz_<target> build-fuzz/findings/<target>/crash-...

Every finding becomes a fix and a case in the ordinary test suite.
Needs clang and its libFuzzer runtime (Debian: apt-get install clang).
ORBIVUE_FUZZ_JOBS sets the build's parallelism (default 4).
EOF
}

list_targets() {
  sed -n 's/^ *"\([a-z_]*\):.*/\1/p' "$root/fuzz/CMakeLists.txt"
}

case "${1:-}" in
  -h|--help|"") usage; [ -n "${1:-}" ]; exit ;;
  --list) list_targets; exit 0 ;;
esac
target="$1"
seconds="${2:-}"
shift 2 || { usage; exit 2; }
if ! list_targets | grep -qx "$target"; then
  echo "unknown target '$target'; one of:" >&2
  list_targets >&2
  exit 2
fi
case "$seconds" in
  ''|*[!0-9]*) echo "seconds must be a whole number" >&2; exit 2 ;;
esac
if ! command -v clang++ >/dev/null; then
  echo "clang++ not found (Debian: apt-get install clang)" >&2
  exit 2
fi

build="${ORBIVUE_FUZZ_BUILD_DIR:-$root/build-fuzz}"
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -gline-tables-only"
# The sanitizer runtime is linked as a shared library, so the project's own
# shared libraries (built with --no-undefined) find it too.
link="-fsanitize=address,undefined -shared-libsan -Wl,-rpath,$(clang++ -print-runtime-dir)"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORBIVUE_TESTS=OFF -DORBIVUE_BENCH=OFF -DORBIVUE_FUZZ=ON \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="$link" -DCMAKE_SHARED_LINKER_FLAGS="$link" >/dev/null
cmake --build "$build" -j "${ORBIVUE_FUZZ_JOBS:-4}" --target "fuzz_$target"

corpus="$build/corpus/$target"
findings="$build/findings/$target"
mkdir -p "$corpus" "$findings"
seeds=()
if [ -d "$root/fuzz/seeds/$target" ]; then seeds=("$root/fuzz/seeds/$target"); fi
export ASAN_OPTIONS="detect_leaks=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
export QT_QPA_PLATFORM=offscreen
# The shared sanitizer runtime must be the first library the program loads.
export LD_PRELOAD="$(clang++ -print-runtime-dir)/libclang_rt.asan-x86_64.so${LD_PRELOAD:+:$LD_PRELOAD}"
exec "$build/bin/fuzz_$target" "$corpus" "${seeds[@]}" \
  -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
  -artifact_prefix="$findings/" -print_final_stats=1 "$@"
