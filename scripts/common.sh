# Shared by the set-up scripts: phases, loud failures, the build folder and ccache.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${VESSANE_BUILD_DIR:-$ROOT/build}"
JOBS="${VESSANE_JOBS:-$(nproc)}"

export CCACHE_SLOPPINESS=time_macros
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"

current_phase=""
phase() {
    current_phase="$1"
    echo
    echo "==== [$(date +%H:%M:%S)] $1"
}
on_error() {
    echo >&2
    echo "==== FAILED in phase: ${current_phase:-set-up}" >&2
}
trap on_error ERR

configure_and_build() {
    phase "configure ($BUILD_DIR)"
    cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"

    phase "build"
    cmake --build "$BUILD_DIR" --parallel "$JOBS"
}

# The built VST3 bundle in a build folder (default: $BUILD_DIR)
bundle_path() {
    echo "${1:-$BUILD_DIR}/VessaneTirel_artefacts/Release/VST3/Vessane Tirel.vst3"
}
host_path() {
    echo "$BUILD_DIR/tools/vessane-host"
}
