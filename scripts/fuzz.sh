#!/usr/bin/env bash
# Builds the fuzz targets of the readers of what comes from outside with clang, libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer into build-fuzz/, then runs each for the given
# number of seconds (default 60) from the seed corpus in tests/fuzz/corpus, with the dictionary
# tests/fuzz/vessane.dict (the names and markers the framework treats specially); a single
# allocation over 64 MB counts as a fault (nothing read from outside needs one). What a run finds is
# kept in build-fuzz/corpus/<target>; an input that fails is written to build-fuzz/crashes/ and
# stops the script. Run as root on Debian 12 for the set-up, like the other scripts.
#
#   bash scripts/fuzz.sh [seconds] [--parallel]
#
# With --parallel the targets run at the same time, each for the given seconds, its output in
# build-fuzz/<target>.log (a machine with a core for each target spends a quarter of the time);
# the script waits for all of them and fails if any found something.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

SECONDS_EACH="${1:-60}"
PARALLEL="${2:-}"
[ -z "$PARALLEL" ] || [ "$PARALLEL" = "--parallel" ] || { echo "usage: bash scripts/fuzz.sh [seconds] [--parallel]" >&2; exit 2; }
FUZZ_DIR="${VESSANE_FUZZ_DIR:-$ROOT/build-fuzz}"
TARGETS=(vessane_fuzz_xml vessane_fuzz_state vessane_fuzz_component_state vessane_fuzz_midi_file vessane_fuzz_elf_segments)

phase "install missing Debian packages"
"$ROOT/scripts/install-deps.sh"
if ! command -v clang++ >/dev/null || ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
    [ "$(id -u)" -eq 0 ] || { echo "[fuzz] FAILED: installing clang needs root" >&2; exit 1; }
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends clang libclang-rt-dev
fi

phase "configure ($FUZZ_DIR)"
cmake -S "$ROOT" -B "$FUZZ_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DVESSANE_FUZZ=ON -DVESSANE_BUILD_TESTS=OFF

phase "build the fuzz targets"
cmake --build "$FUZZ_DIR" --parallel "$JOBS" --target "${TARGETS[@]}"

mkdir -p "$FUZZ_DIR/crashes"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

fuzz_one() {
    mkdir -p "$FUZZ_DIR/corpus/$1"
    "$FUZZ_DIR/tests/fuzz/$1" -max_total_time="$SECONDS_EACH" -max_len=65536 -timeout=10 \
        -dict="$ROOT/tests/fuzz/vessane.dict" -malloc_limit_mb=64 \
        -rss_limit_mb=4096 -artifact_prefix="$FUZZ_DIR/crashes/$1-" \
        "$FUZZ_DIR/corpus/$1" "$ROOT/tests/fuzz/corpus"
}

if [ -z "$PARALLEL" ]; then
    for target in "${TARGETS[@]}"; do
        phase "fuzz $target for $SECONDS_EACH s"
        fuzz_one "$target"
    done
else
    phase "fuzz ${TARGETS[*]} at once for $SECONDS_EACH s each (output in $FUZZ_DIR/<target>.log)"
    pids=()
    for target in "${TARGETS[@]}"; do
        fuzz_one "$target" > "$FUZZ_DIR/$target.log" 2>&1 &
        pids+=($!)
    done
    failed=0
    for i in "${!TARGETS[@]}"; do
        if wait "${pids[$i]}"; then
            echo "[fuzz] ${TARGETS[$i]}: $(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$FUZZ_DIR/${TARGETS[$i]}.log" | tail -n 1)"
        else
            echo "[fuzz] ${TARGETS[$i]} FOUND SOMETHING: see $FUZZ_DIR/${TARGETS[$i]}.log and $FUZZ_DIR/crashes/" >&2
            failed=1
        fi
    done
    [ "$failed" -eq 0 ] || exit 1
fi

echo
echo "Fuzzing found nothing."
