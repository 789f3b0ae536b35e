#!/usr/bin/env bash
# Cross-builds the libraries the Windows module links that Debian ships no MinGW builds of: the
# two image codecs JUCE's graphics code links on Windows (Debian's JUCE leaves its bundled copies
# out), libjpeg-turbo and libpng, and expat, the plug-in's reader of XML from outside; each from
# its Debian bookworm source, as a static library, into a prefix inside the build tree.
# Runs once; later calls find the stamps and return at once.
#
#   scripts/windows/build-codecs.sh [deps-dir]     (default: build-windows-deps)
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

DEPS_DIR="${1:-$WIN_DEPS_DIR}"
PREFIX="$DEPS_DIR/prefix"
STAMP="$PREFIX/.codecs-built"
EXPAT_STAMP="$PREFIX/.expat-built"

if [ -f "$STAMP" ] && [ -f "$EXPAT_STAMP" ]; then
    echo "[codecs] already built: $(cat "$STAMP") $(cat "$EXPAT_STAMP") in $PREFIX"
    exit 0
fi

SRC="$DEPS_DIR/src"
SOURCES_LIST=/etc/apt/sources.list.d/vessane-bookworm-src.sources
if ! apt-get source --print-uris -q libjpeg-turbo/bookworm >/dev/null 2>&1; then
    # apt-get source needs a deb-src entry; the bookworm suite itself (the security suite may
    # lack a package's newest source), from the mirror and with the keyring of the machine's own
    # bookworm entry
    [ "$(id -u)" -eq 0 ] || fail "no deb-src entry for bookworm, and adding one needs root"
    stanza="$(bash "$(dirname "${BASH_SOURCE[0]}")/bookworm-source.sh" 2>&1)" \
        && [[ "$stanza" == "Types: deb-src"$'\n'* ]] \
        || fail "no deb-src entry for bookworm can be made: $stanza"
    printf '%s\n' "$stanza" > "$SOURCES_LIST"
    apt-get update -q || fail "apt-get update after adding $SOURCES_LIST"
fi
cross=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$WIN_TOOLCHAIN"
       -DCMAKE_INSTALL_PREFIX="$PREFIX")

if [ ! -f "$STAMP" ]; then
phase "windows: fetch the Debian sources of libjpeg-turbo and libpng"
rm -rf "$SRC"
mkdir -p "$SRC"
(cd "$SRC" && apt-get source -q -o APT::Sandbox::User=root libjpeg-turbo/bookworm libpng1.6/bookworm) \
    || fail "apt-get source libjpeg-turbo libpng1.6"
JPEG_SRC="$(find "$SRC" -mindepth 1 -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -n 1)"
PNG_SRC="$(find "$SRC" -mindepth 1 -maxdepth 1 -type d -name 'libpng1.6-*' | head -n 1)"
[ -n "$JPEG_SRC" ] && [ -n "$PNG_SRC" ] || fail "the unpacked sources are missing in $SRC"

rm -rf "$DEPS_DIR/build" "$PREFIX"
mkdir -p "$PREFIX/include" "$PREFIX/lib"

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
fi

if [ ! -f "$EXPAT_STAMP" ]; then
phase "windows: fetch the Debian source of expat"
EXPAT_PARENT="$DEPS_DIR/src-expat"
rm -rf "$EXPAT_PARENT" "$DEPS_DIR/build/expat"
mkdir -p "$EXPAT_PARENT" "$PREFIX/include" "$PREFIX/lib"
(cd "$EXPAT_PARENT" && apt-get source -q -o APT::Sandbox::User=root expat/bookworm) \
    || fail "apt-get source expat"
# Debian's package keeps the upstream repository's layout: the library's tree is in expat/
EXPAT_SRC="$(find "$EXPAT_PARENT" -mindepth 1 -maxdepth 1 -type d -name 'expat-*' | head -n 1)/expat"
[ -n "$EXPAT_SRC" ] && [ -f "$EXPAT_SRC/lib/expat.h" ] || fail "the unpacked expat source is missing in $EXPAT_PARENT"

phase "windows: cross-build expat (static)"
cmake -S "$EXPAT_SRC" -B "$DEPS_DIR/build/expat" "${cross[@]}" \
    -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF \
    -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_FUZZERS=OFF -DEXPAT_BUILD_PKGCONFIG=OFF \
    > "$DEPS_DIR/build-expat-configure.log" 2>&1 \
    || { tail -n 30 "$DEPS_DIR/build-expat-configure.log"; fail "configure expat"; }
# Debian's security patches test "#if XML_DTD == 1", as its autotools build defines it; expat's
# CMake build defines XML_DTD without a value
sed -i 's/^#define XML_DTD$/#define XML_DTD 1/' "$DEPS_DIR/build/expat/expat_config.h"
grep -q '^#define XML_DTD 1$' "$DEPS_DIR/build/expat/expat_config.h" || fail "expat_config.h defines no XML_DTD"
cmake --build "$DEPS_DIR/build/expat" --target expat --parallel "$JOBS" \
    || fail "build expat"
EXPAT_LIB="$(find "$DEPS_DIR/build/expat" -maxdepth 1 -name 'libexpat*.a' | head -n 1)"
[ -n "$EXPAT_LIB" ] || fail "the built expat library is missing in $DEPS_DIR/build/expat"
cp "$EXPAT_LIB" "$PREFIX/lib/libexpat.a"
cp "$EXPAT_SRC"/lib/{expat.h,expat_external.h} "$PREFIX/include/"

basename "$(dirname "$EXPAT_SRC")" > "$EXPAT_STAMP"
echo "[codecs] built $(cat "$EXPAT_STAMP") into $PREFIX"
fi
