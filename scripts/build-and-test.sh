#!/usr/bin/env bash
# Builds everything (plug-in, tests, command-line host, benchmarks) and runs every test.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

phase "install missing Debian packages"
"$ROOT/scripts/install-deps.sh"

configure_and_build

phase "run the tests"
ctest --test-dir "$BUILD_DIR" --output-on-failure --timeout 600 -j "$JOBS"

# the Windows module, cross-built from the same tree and tested under Wine
"$ROOT/scripts/windows/build.sh"
"$ROOT/scripts/windows/test.sh"

echo
echo "All tests passed."
