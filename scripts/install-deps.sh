#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need; installs only what is
# missing, so a second run does nothing. Run as root on Debian 12.
set -euo pipefail

packages=(
    # compilers and build tools
    g++ cmake ninja-build ccache pkg-config python3 git
    # reads the tests' sources as well (cmake/ClangSyntaxTests.cmake)
    clang
    # applies the project's patch to JUCE's VST3 wrapper
    patch
    # JUCE 7.0.5 (modules, CMake package, juceaide) and what its modules build against
    juce-modules-source
    libasound2-dev libx11-dev libxext-dev libxcursor-dev libxinerama-dev libxrandr-dev
    libfreetype-dev libfontconfig1-dev libcurl4-openssl-dev
    # tests and benchmarks; patchelf makes a copy of the module that needs a library no machine has
    googletest libgtest-dev libgmock-dev libbenchmark-dev patchelf
    # the reader of XML from outside
    libexpat1-dev
    # the command-line host gives a file it replaces the old file's ACL (libacl)
    libacl1-dev
    # a file system that folds case for the tests of the host's outputs (FUSE: the library to
    # build it against, and fusermount3 where the tests do not run as root)
    libfuse3-dev fuse3
    # headless editor tests and screenshots; the editor's font
    xvfb xauth x11-utils imagemagick fonts-dejavu-core
    # the Windows module: MinGW-w64 cross compilers, zlib, the codec sources, Wine to test it
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libz-mingw-w64-dev dpkg-dev wine wine64
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ "${#missing[@]}" -eq 0 ]; then
    echo "[deps] every package is installed"
    exit 0
fi

echo "[deps] installing: ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
    echo "[deps] FAILED: installing packages needs root" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -q || { echo "[deps] FAILED: apt-get update" >&2; exit 1; }
apt-get install -y -q --no-install-recommends "${missing[@]}" || { echo "[deps] FAILED: apt-get install" >&2; exit 1; }
echo "[deps] done"
