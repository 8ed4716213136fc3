#!/usr/bin/env bash
# Installs the standalone application into an empty home as the main job does, and checks that
# the desktop entry starts the installed copy and names an icon that exists.
# Usage: desktop-entry-test.sh SOURCE_DIR BUILD_DIR WORK_DIR
set -euo pipefail
SOURCE="$1" BUILD="$2" WORK="$3"
rm -rf "$WORK"
mkdir -p "$WORK/home with space"
export HOME="$WORK/home with space"
unset XDG_DATA_HOME QS_PREFIX

bash "$SOURCE/scripts/install-desktop.sh" "$BUILD"

entry="$HOME/.local/share/applications/com.osterlynn.quorvelstrings81.desktop"
[ -f "$entry" ] || { echo "no desktop entry" >&2; exit 1; }
exec_path=$(sed -n 's/^Exec="\{0,1\}\([^"]*\)"\{0,1\}$/\1/p' "$entry")
[ -x "$exec_path" ] || { echo "Exec does not name an executable: $exec_path" >&2; exit 1; }
cmp -s "$exec_path" "$BUILD/QuorvelStrings81_artefacts/Release/Standalone/Quorvel Strings 81" ||
  { echo "the installed application is not the built one" >&2; exit 1; }
icon_name=$(sed -n 's/^Icon=//p' "$entry")
icon="$HOME/.local/share/icons/hicolor/scalable/apps/$icon_name.svg"
[ -f "$icon" ] || { echo "no icon $icon" >&2; exit 1; }
grep -q '^Name=Quorvel Strings 81$' "$entry" || { echo "wrong name" >&2; exit 1; }
# The window's class is the application name; desktops match the window to the entry by it.
grep -q '^StartupWMClass=Quorvel Strings 81$' "$entry" || { echo "wrong window class" >&2; exit 1; }
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$entry"; fi
if command -v xmllint >/dev/null; then xmllint --noout "$icon"; fi
echo "desktop entry and icon installed and valid"
