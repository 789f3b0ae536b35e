#!/usr/bin/env bash
# Cross-builds the two image codecs JUCE's graphics code links on Windows (Debian's JUCE leaves its
# bundled copies out, and Debian ships no MinGW builds of them): libjpeg-turbo and libpng from
# their Debian bookworm sources, as static libraries, into a prefix inside the build tree.
# Runs once; later calls find the stamp and return at once.
#
#   scripts/windows/build-codecs.sh [deps-dir]     (default: build-windows-deps)
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

DEPS_DIR="${1:-$WIN_DEPS_DIR}"
PREFIX="$DEPS_DIR/prefix"
STAMP="$PREFIX/.codecs-built"

if [ -f "$STAMP" ]; then
    echo "[codecs] already built: $(cat "$STAMP") in $PREFIX"
    exit 0
fi

phase "windows: fetch the Debian sources of libjpeg-turbo and libpng"
SRC="$DEPS_DIR/src"
SOURCES_LIST=/etc/apt/sources.list.d/vessane-bookworm-src.sources
if ! apt-get source --print-uris -q libjpeg-turbo/bookworm >/dev/null 2>&1; then
    # apt-get source needs a deb-src entry; the bookworm suite itself (the security suite may
    # lack a package's newest source)
    [ "$(id -u)" -eq 0 ] || fail "no deb-src entry for bookworm, and adding one needs root"
    cat > "$SOURCES_LIST" <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
    apt-get update -q || fail "apt-get update after adding $SOURCES_LIST"
fi
rm -rf "$SRC"
mkdir -p "$SRC"
(cd "$SRC" && apt-get source -q -o APT::Sandbox::User=root libjpeg-turbo/bookworm libpng1.6/bookworm) \
    || fail "apt-get source libjpeg-turbo libpng1.6"
JPEG_SRC="$(find "$SRC" -mindepth 1 -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -n 1)"
PNG_SRC="$(find "$SRC" -mindepth 1 -maxdepth 1 -type d -name 'libpng1.6-*' | head -n 1)"
[ -n "$JPEG_SRC" ] && [ -n "$PNG_SRC" ] || fail "the unpacked sources are missing in $SRC"

rm -rf "$DEPS_DIR/build" "$PREFIX"
mkdir -p "$PREFIX/include" "$PREFIX/lib"
cross=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$WIN_TOOLCHAIN"
       -DCMAKE_INSTALL_PREFIX="$PREFIX")

phase "windows: cross-build libjpeg-turbo (static, no SIMD)"
cmake -S "$JPEG_SRC" -B "$DEPS_DIR/build/jpeg" "${cross[@]}" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF \
    > "$DEPS_DIR/build-jpeg-configure.log" 2>&1 \
    || { tail -n 30 "$DEPS_DIR/build-jpeg-configure.log"; fail "configure libjpeg-turbo"; }
cmake --build "$DEPS_DIR/build/jpeg" --target jpeg-static --parallel "$JOBS" \
    || fail "build libjpeg-turbo"
cp "$DEPS_DIR/build/jpeg/libjpeg.a" "$PREFIX/lib/"
cp "$DEPS_DIR/build/jpeg/jconfig.h" "$PREFIX/include/"
# jpegint.h too: JUCE asks for the library's internals (JPEG_INTERNALS)
cp "$JPEG_SRC"/{jpeglib.h,jmorecfg.h,jerror.h,jpegint.h} "$PREFIX/include/"

phase "windows: cross-build libpng (static)"
cmake -S "$PNG_SRC" -B "$DEPS_DIR/build/png" "${cross[@]}" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DPNG_HARDWARE_OPTIMIZATIONS=OFF -Dld-version-script=OFF \
    > "$DEPS_DIR/build-png-configure.log" 2>&1 \
    || { tail -n 30 "$DEPS_DIR/build-png-configure.log"; fail "configure libpng"; }
cmake --build "$DEPS_DIR/build/png" --target png_static --parallel "$JOBS" \
    || fail "build libpng"
cp "$DEPS_DIR/build/png/libpng16.a" "$PREFIX/lib/"
cp "$DEPS_DIR/build/png/pnglibconf.h" "$PNG_SRC"/{png.h,pngconf.h} "$PREFIX/include/"

echo "$(basename "$JPEG_SRC") $(basename "$PNG_SRC")" > "$STAMP"
echo "[codecs] built $(cat "$STAMP") into $PREFIX"
