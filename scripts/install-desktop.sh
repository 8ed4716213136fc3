#!/usr/bin/env bash
# Installs the standalone application for the current user with its desktop entry and icon, so
# that it appears in the desktop's application menu.
# Usage: scripts/install-desktop.sh [BUILD_DIR]      (default: build)
# Honours XDG_DATA_HOME and QS_BIN_DIR (default ~/.local/bin).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD_DIR="${1:-$ROOT/build}"
APP_ID="com.osterlynn.quorvelstrings81"

APP="$BUILD_DIR/QuorvelStrings81_artefacts/Release/Standalone/Quorvel Strings 81"
[ -x "$APP" ] || { echo "install-desktop: no standalone application at $APP; build it first" >&2; exit 1; }

BIN_DIR="${QS_BIN_DIR:-$HOME/.local/bin}"
DATA_DIR="${XDG_DATA_HOME:-$HOME/.local/share}"
EXEC="$BIN_DIR/quorvel-strings-81"
ICON="$DATA_DIR/icons/hicolor/scalable/apps/$APP_ID.svg"
ENTRY="$DATA_DIR/applications/$APP_ID.desktop"

install -D -m 755 "$APP" "$EXEC"
install -D -m 644 "$ROOT/resources/linux/$APP_ID.svg" "$ICON"
mkdir -p "$(dirname "$ENTRY")"
# Exec quotes a path with spaces; the characters that would need escapes inside quotes are refused.
case "$EXEC" in
  *[\"\`\$\\]*) echo "install-desktop: $EXEC holds a quote, backquote, dollar or backslash" >&2; exit 1 ;;
esac
exec_value="$EXEC"
case "$EXEC" in *[[:space:]]*) exec_value="\"$EXEC\"" ;; esac
sed -e "s|@EXEC@|$(printf '%s' "$exec_value" | sed -e 's/[|&\\]/\\&/g')|" \
  "$ROOT/resources/linux/$APP_ID.desktop.in" > "$ENTRY"
chmod 644 "$ENTRY"

# Menus and icon caches pick the files up sooner when their tools are present.
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$ENTRY"; fi
if command -v update-desktop-database >/dev/null; then update-desktop-database -q "$(dirname "$ENTRY")" || true; fi
if command -v gtk-update-icon-cache >/dev/null; then gtk-update-icon-cache -q -t "$DATA_DIR/icons/hicolor" || true; fi

echo "install-desktop: $EXEC"
echo "install-desktop: $ENTRY"
echo "install-desktop: $ICON"
