#!/usr/bin/env bash
# Runs the Windows test host under Wine against the module that scripts/windows/build.sh built:
# exports, version resource, factory and class infos, class IDs, and a note played through it.
# No display is needed; the Wine prefix lives in build-windows/wine-prefix.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

phase "windows: check the test host and the module are built"
module="$(win_module_path)"
host="$(win_host_path)"
[ -f "$module" ] || fail "$module is missing (scripts/windows/build.sh builds it)"
[ -f "$host" ] || fail "$host is missing (scripts/windows/build.sh builds it)"
command -v wine >/dev/null && command -v wineserver >/dev/null || fail "wine is missing (apt-get install wine)"

# headless and quiet: no X display, no Mono or Gecko installers
unset DISPLAY WAYLAND_DISPLAY
export WINEDLLOVERRIDES="mscoree,mshtml="

if [ ! -f "$WINEPREFIX/.vessane-ready" ]; then
    phase "windows: create the Wine prefix ($WINEPREFIX)"
    rm -rf "$WINEPREFIX"
    wineboot --init >/dev/null 2>&1 || fail "wineboot --init"
    # Wine's null display driver: windows exist (JUCE's message window) but nothing is shown
    wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1 \
        || fail "select Wine's null display driver"
    wineserver -w
    touch "$WINEPREFIX/.vessane-ready"
fi

phase "windows: run the test host under Wine"
# Wine sees the build machine's root as drive Z:
windows_path() { local p="$1"; echo "Z:${p//\//\\}"; }
status=0
timeout 600 wine "$host" "$(windows_path "$module")" || status=$?
if [ "$status" -eq 124 ]; then
    wineserver -k || true
    fail "the test host did not finish within 10 minutes"
fi
wineserver -w
case "$status" in
    0) echo "All Windows module checks passed." ;;
    1) fail "checks of the Windows module failed (the lines marked FAIL above)" ;;
    *) fail "the test host could not use the module (exit status $status)" ;;
esac
