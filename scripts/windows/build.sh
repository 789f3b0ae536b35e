#!/usr/bin/env bash
# Cross-builds the 64-bit Windows VST3 module and its Wine test host into build-windows/
# (the image codecs once into build-windows-deps/). Safe to run again: rebuilds what changed.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

phase "windows: check the cross toolchain"
for tool in x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-windres; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
done
[ -f /usr/x86_64-w64-mingw32/lib/libz.a ] || fail "MinGW zlib is missing (libz-mingw-w64-dev)"
JUCE_CONFIG="$(ls -d /usr/lib/*/cmake/JUCE-7.0.5 2>/dev/null | head -n 1)"
[ -n "$JUCE_CONFIG" ] || fail "JUCE 7.0.5's CMake package is missing (juce-modules-source)"

phase "windows: image codecs ($WIN_DEPS_DIR)"
"$ROOT/scripts/windows/build-codecs.sh" "$WIN_DEPS_DIR" || fail "cross-building libjpeg and libpng"

phase "windows: configure ($WIN_BUILD_DIR)"
# find_package does not search the build machine's CMake folders for a Windows target: name
# JUCE's package folder explicitly. Tests, benchmarks and the Linux host stay in the Linux build.
cmake -S "$ROOT" -B "$WIN_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$WIN_TOOLCHAIN" \
    -DJUCE_DIR="$JUCE_CONFIG" \
    -DVESSANE_BUILD_TESTS=OFF \
    -DVESSANE_WINDOWS_DEPS="$WIN_DEPS_DIR/prefix" \
    || fail "cmake configure of the Windows build"

phase "windows: build the VST3 module and the test host"
# just these two: the rest of "all" (JUCE compiled for the engine's tests) is not needed here
cmake --build "$WIN_BUILD_DIR" --parallel "$JOBS" --target VessaneTirel_VST3 vessane_wintest \
    || fail "cross build"

echo "Windows bundle: $(win_bundle_path)"
