#!/usr/bin/env bash
# Installs the standalone application for the current user through the build's install rules (the
# program, its desktop entry, icon and manual page), so that it appears in the desktop's menu.
# Usage: scripts/install-desktop.sh [BUILD_DIR]      (default: build)
# Honours QS_PREFIX (default ~/.local, whose share/ folder is where desktops look by default).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD_DIR="${1:-$ROOT/build}"
PREFIX="${QS_PREFIX:-$HOME/.local}"
APP_ID="com.osterlynn.quorvelstrings81"

[ -f "$BUILD_DIR/cmake_install.cmake" ] ||
  { echo "install-desktop: no configured build in $BUILD_DIR; build it first" >&2; exit 1; }
cmake --install "$BUILD_DIR" --prefix "$PREFIX" --component application

ENTRY="$PREFIX/share/applications/$APP_ID.desktop"
ICON_DIR="$PREFIX/share/icons/hicolor"
if [ -n "${XDG_DATA_HOME:-}" ] && [ "$XDG_DATA_HOME" != "$PREFIX/share" ]; then
  echo "install-desktop: XDG_DATA_HOME is $XDG_DATA_HOME; menus may look there, not in $PREFIX/share" >&2
fi

# Menus and icon caches pick the files up sooner when their tools are present.
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$ENTRY"; fi
if command -v update-desktop-database >/dev/null; then update-desktop-database -q "$(dirname "$ENTRY")" || true; fi
if command -v gtk-update-icon-cache >/dev/null; then gtk-update-icon-cache -q -t "$ICON_DIR" || true; fi

echo "install-desktop: $PREFIX/bin/quorvel-strings-81"
echo "install-desktop: $ENTRY"
