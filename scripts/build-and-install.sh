#!/usr/bin/env bash
# Builds the VST3 plug-in, installs the bundle into ~/.vst3 and renders a demo phrase through the
# installed bundle with the command-line host.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

phase "install missing Debian packages"
"$ROOT/scripts/install-deps.sh"

configure_and_build

phase "install the bundle into ~/.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Vessane Tirel.vst3"
cp -r "$(bundle_path)" "$HOME/.vst3/"
echo "installed $HOME/.vst3/Vessane Tirel.vst3"

phase "render the demo phrase through the installed bundle"
demo="$BUILD_DIR/vessane-tirel-demo.wav"
"$(host_path)" --plugin "$HOME/.vst3/Vessane Tirel.vst3" --describe --render "$demo" --tail 4
echo
echo "Demo written to: $demo"
