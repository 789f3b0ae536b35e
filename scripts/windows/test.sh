#!/usr/bin/env bash
# Runs the Windows test host under Wine against the module that scripts/windows/build.sh built:
# exports, version resource, factory and class infos, class IDs, a note played through it, and its
# editor opened in a window on a virtual X display (an Xvfb of our own) while the audio runs.
# The Wine prefix lives in build-windows/wine-prefix; the editor's pictures are written to
# build-windows/editor-pictures/.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

phase "windows: check the test host and the module are built"
module="$(win_module_path)"
host="$(win_host_path)"
[ -f "$module" ] || fail "$module is missing (scripts/windows/build.sh builds it)"
[ -f "$host" ] || fail "$host is missing (scripts/windows/build.sh builds it)"
command -v wine >/dev/null && command -v wineserver >/dev/null || fail "wine is missing (apt-get install wine)"
command -v Xvfb >/dev/null || fail "Xvfb is missing (apt-get install xvfb)"

# quiet: no Mono or Gecko installers
export WINEDLLOVERRIDES="mscoree,mshtml="
# Wine sees only its own fonts, none of the build machine's, as on a Windows machine: the editor's
# text must come from the face the module carries
fonts_conf="$WIN_BUILD_DIR/fontconfig-none.conf"
mkdir -p "$WIN_BUILD_DIR"
echo '<?xml version="1.0"?><fontconfig></fontconfig>' > "$fonts_conf"
export FONTCONFIG_FILE="$fonts_conf"
unset WAYLAND_DISPLAY

phase "windows: start a virtual display"
# A display number from 100 up (a program with no DISPLAY falls back to :0, and must not meet this
# server there); Xvfb refuses a number another server holds, and tells the one it serves through a
# pipe once it is up.
xvfb_log="$WIN_BUILD_DIR/xvfb.log"
start_display() {
    local first=$((100 + $$ % 800)) n
    for n in $(seq "$first" $((first + 49))); do
        exec {display_fd}< <(Xvfb ":$n" -displayfd 1 -nolisten tcp -screen 0 2560x1600x24 2>"$xvfb_log")
        xvfb_pid=$!
        read -r -t 20 -u "$display_fd" display_number && return 0
    done
    return 1
}
start_display || fail "Xvfb did not start (see $xvfb_log)"
export DISPLAY=":$display_number"
stop_display() { kill "$xvfb_pid" 2>/dev/null || true; }
trap stop_display EXIT

# Revision of the prefix's settings below: a prefix made with other settings is made anew.
prefix_settings=3
if [ "$(cat "$WINEPREFIX/.vessane-ready" 2>/dev/null)" != "$prefix_settings" ]; then
    phase "windows: create the Wine prefix ($WINEPREFIX)"
    rm -rf "$WINEPREFIX"
    wineboot --init >/dev/null 2>&1 || fail "wineboot --init"
    # Wine's X11 display driver (the default) shows the editor on the virtual display, with windows
    # that no window manager looks after (with none running, closing a managed window waits 2 s
    # for it). A program that crashes is reported on the terminal, never in a dialog that would
    # wait for a click.
    settings="$WIN_BUILD_DIR/wine-settings.reg"
    cat > "$settings" <<'EOF'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\Drivers]
"Graphics"="x11"

[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"Managed"="N"

[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000
EOF
    wine regedit /S "$(windows_path "$settings")" >/dev/null 2>&1 || fail "the Wine prefix's settings"
    wineserver -w
    echo "$prefix_settings" > "$WINEPREFIX/.vessane-ready"
fi

phase "windows: run the test host under Wine"
pictures="$WIN_BUILD_DIR/editor-pictures"
mkdir -p "$pictures"
rm -f "$pictures"/*.png
host_log="$WIN_BUILD_DIR/wintest.log"
wine_log="$WIN_BUILD_DIR/wine-stderr.log"
status=0
timeout 120 wine "$host" "$(windows_path "$module")" --editor "$(windows_path "$pictures")" \
    2> "$wine_log" | tee "$host_log" || status=${PIPESTATUS[0]}
if [ "$status" -eq 124 ]; then
    wineserver -k || true
    fail "the test host did not finish within 2 minutes"
fi
wineserver -w
# Wine's reports of a crash (a page fault, an unhandled exception, the debugger's backtrace) come
# on both streams; a crash may even end the process with status 0, so the summary must be there too
if grep -E -i 'unhandled|page fault|exception|backtrace' "$host_log" "$wine_log" >&2; then
    fail "Wine reported a fault (the lines above; all of it in $host_log and $wine_log)"
fi
case "$status" in
    0) grep -q -E '^[0-9]+ checks passed, 0 failed' "$host_log" || fail "the test host ended without its summary"
       echo "All Windows module checks passed; the editor's pictures are in $pictures." ;;
    1) fail "checks of the Windows module failed (the lines marked FAIL above)" ;;
    3) fail "a step of the editor hung (the line marked FAIL above)" ;;
    *) cat "$wine_log" >&2; fail "the test host could not use the module or crashed (exit status $status)" ;;
esac
