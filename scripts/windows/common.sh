# Shared by the Windows scripts: the project's phases and loud failures, plus the Windows folders.
source "$(dirname "${BASH_SOURCE[0]}")/../common.sh"

WIN_BUILD_DIR="${VESSANE_WINDOWS_BUILD_DIR:-$ROOT/build-windows}"
WIN_DEPS_DIR="${VESSANE_WINDOWS_DEPS_DIR:-$ROOT/build-windows-deps}"
WIN_TOOLCHAIN="$ROOT/cmake/mingw-w64-x86_64.cmake"
# Wine keeps its own Windows folder tree inside the build tree, never in $HOME
export WINEPREFIX="$WIN_BUILD_DIR/wine-prefix"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEARCH=win64

fail() {
    echo >&2
    echo "==== FAILED in phase: ${current_phase:-set-up}: $*" >&2
    exit 1
}

# The module inside the bundle, and the Wine test host
win_bundle_path() { bundle_path "$WIN_BUILD_DIR"; }
win_module_path() { echo "$(win_bundle_path)/Contents/x86_64-win/Vessane Tirel.vst3"; }
win_host_path() { echo "$WIN_BUILD_DIR/tools/wintest/vessane_wintest.exe"; }
# Wine sees the build machine's root as drive Z:
windows_path() { local p="$1"; echo "Z:${p//\//\\}"; }
