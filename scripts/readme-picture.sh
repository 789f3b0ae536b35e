#!/usr/bin/env bash
# Renders the picture at the top of README.md, docs/editor.png: the editor at 1180 x 720 as a fresh
# instance opens it (factory preset 0), drawn headless by the screenshot tool, then compressed.
# Run it again whenever the editor's look changes.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

phase "build the screenshot tool"
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$BUILD_DIR" --parallel "$JOBS" --target vessane_editor_shots

phase "render and compress docs/editor.png"
picture="$ROOT/docs/editor.png"
mkdir -p "$(dirname "$picture")"
"$BUILD_DIR/tools/vessane_editor_shots" --readme "$picture"
convert "$picture" -strip -define png:compression-level=9 -define png:compression-filter=5 "$picture"
echo "$(stat -c %s "$picture") bytes: $picture"
