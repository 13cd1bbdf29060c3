#!/usr/bin/env bash
# Installs every dependency, builds everything and runs every test through CTest.
# With "asan" or "tsan" it builds a sanitizer build into a folder of its own and
# runs the whole suite there instead (see --help).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

usage() {
  cat <<'EOF'
Usage: scripts/test.sh [asan|tsan] [ctest options...]

  (no mode)  Installs the Debian packages, builds into build/ (or
             $ORBIVUE_BUILD_DIR) and runs every test. This is what CI runs.
  asan       Builds into build-asan/ with -fsanitize=address,undefined (leak
             checking on, any finding fails the test) and runs every test.
  tsan       Builds into build-tsan/ with -fsanitize=thread and runs every test.

The sanitizer runs do not install packages (run the plain mode once first) and
skip the benchmarks. They take several times longer than the plain suite: run
them before landing a change to threads, locks or parsing of outside input.
Options after the mode go to ctest, e.g. to run one test program's cases:

  scripts/test.sh tsan -R 'Messages|Thread'

Environment: ORBIVUE_TEST_JOBS (default: the number of processors) sets the
build and test parallelism; a sanitizer build folder may be overridden with
ORBIVUE_SAN_BUILD_DIR. Reports of Qt's own internal races are silenced by
scripts/tsan.supp; nothing of ours belongs there.
EOF
}

mode=plain
case "${1:-}" in
  -h|--help) usage; exit 0 ;;
  asan|tsan) mode="$1"; shift ;;
esac
jobs="${ORBIVUE_TEST_JOBS:-$(nproc)}"
# GUI tests run on the offscreen platform; nothing here needs a display.
export QT_QPA_PLATFORM=offscreen

if [ "$mode" = plain ]; then
  "$root/scripts/setup.sh"
  "$root/scripts/build.sh"
  build="${ORBIVUE_BUILD_DIR:-$root/build}"
  cd "$build"
  ctest --output-on-failure -j "$jobs" --timeout 300 "$@"
  exit
fi

build="${ORBIVUE_SAN_BUILD_DIR:-$root/build-$mode}"
if [ "$mode" = asan ]; then
  flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
  # Leak checking is on by default with ASan; a leak fails the test program.
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0:${ASAN_OPTIONS:-}"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
  export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0:${LSAN_OPTIONS:-}"
else
  flags="-fsanitize=thread -fno-omit-frame-pointer"
  export TSAN_OPTIONS="suppressions=$root/scripts/tsan.supp:halt_on_error=0:exitcode=66:second_deadlock_stack=1:${TSAN_OPTIONS:-}"
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORBIVUE_BENCH=OFF \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags"
cmake --build "$build" -j "$jobs"
cd "$build"
ctest --output-on-failure -j "$jobs" --timeout 600 "$@"
