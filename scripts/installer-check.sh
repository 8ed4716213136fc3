#!/usr/bin/env bash
# Holds the Windows installer to what it promises, under Wine in a prefix made afresh for the run:
#   install    "/S" installs without a question and exits with 0; the bundle in the 64-bit
#              Common Files\VST3 is the built one, file for file; the uninstaller is registered in the
#              64-bit registry (and not the 32-bit one) under the name, vendor and version that the
#              plug-in's own module reports;
#   validator  Steinberg's validator passes on the installed bundle (skipped where ../shared is absent);
#   uninstall  while a program holds the module open, the installer and the uninstaller fail with their
#              status, and the uninstaller stays registered; run again once it is closed, the registered
#              quiet uninstaller leaves drive C: (but for the temporary folders) as it was before the
#              install, another plug-in beside the bundle included, and removes its registry key;
#   upgrade    installed over an earlier install whose bundle held a file and a folder more, the bundle
#              is the built one again, and a file put into it since stays; uninstalled, that file stays
#              with the folders holding it, and the rest goes.
# Usage: scripts/installer-check.sh INSTALLER BUNDLE   (scripts/build-windows.sh --installer writes both)
# Work folder: build-cross-windows/installer-check/, with its Wine prefix.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
if [ "$#" -ne 2 ] || [ ! -f "$1" ] || [ ! -d "$2" ]; then
  echo "usage: scripts/installer-check.sh INSTALLER BUNDLE" >&2
  exit 2
fi
INSTALLER="$(realpath "$1")"
BUNDLE="$(realpath "$2")"
WORK="$ROOT/build-cross-windows/installer-check"
export WINEPREFIX="$WORK/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
WINE="$(command -v wine64 || echo /usr/lib/wine/wine64)"
WINESERVER="$(command -v wineserver64 || command -v wineserver || echo /usr/lib/wine/wineserver64)"
rm -rf "$WORK"
mkdir -p "$WORK"
trap '"$WINESERVER" -k 2>/dev/null || true' EXIT

failures=()
pass() { echo "installer-check: PASS $*"; }
failed() { echo "installer-check: FAIL $*"; failures+=("$1"); }
# A program that asks a question would wait for ever without a display; a time limit makes that a failure.
run_wine() { timeout 300 "$WINE" "$@"; }
# Wine writes the registry to its files when its server ends; every check reads them after that.
settle() { "$WINESERVER" -w; }

# What the module itself reports (its moduleinfo.json, written by loading it; Windows line ends): the
# first class's name, vendor and version.
class_value() {
  tr -d '\r' <"$BUNDLE/Contents/Resources/moduleinfo.json" | sed -n '/"Classes"/,$p' |
    sed -n "s/^ *\"$1\": \"\\(.*\\)\",\$/\\1/p" | head -n1
}
NAME="$(class_value Name)"
VENDOR="$(class_value Vendor)"
VERSION="$(class_value Version)"
if [ -z "$NAME" ] || [ -z "$VENDOR" ] || [ -z "$VERSION" ]; then
  failed "identity: the bundle's moduleinfo.json names no class"
  exit 1
fi

# The values of one key in a registry file of Wine's, one "name"=value a line; empty when absent.
# Keys are written with doubled backslashes.
registry_key() { # file, key
  HEADER="[${2//\\/\\\\}]" awk 'index($0, ENVIRON["HEADER"]) == 1 { inside = 1; next }
    /^\[/ { inside = 0 } inside && /^"/' "$1"
}
registry_value() { # file, key, name
  registry_key "$1" "$2" | sed -n "s/^\"$3\"=//p" | sed 's/^"\(.*\)"$/\1/; s/\\"/"/g; s/\\\\/\\/g'
}
# A path as Windows gives it, in the prefix.
unix_path() { local p="${1//\\//}"; echo "$WINEPREFIX/drive_c${p#[Cc]:}"; }
# Every file and folder on drive C: except the temporary folders, which Wine and the installers use.
drive_listing() { (cd "$WINEPREFIX/drive_c" && find . -path './users/*/Temp' -prune -o -path './windows/temp' -prune -o -print | sort); }

echo "installer-check: making a Wine prefix"
run_wine wineboot --init >/dev/null 2>&1
settle
VST3_DIR="$WINEPREFIX/drive_c/Program Files/Common Files/VST3"
INSTALLED="$VST3_DIR/$(basename "$BUNDLE")"
UNINSTALL_KEY="Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$NAME"
DLL_NAME="$(cd "$BUNDLE" && ls Contents/x86_64-win/*.vst3 | head -n1)"
# Another plug-in, installed before: the uninstaller must leave it.
mkdir -p "$VST3_DIR/Other.vst3/Contents/x86_64-win"
echo "another plug-in" >"$VST3_DIR/Other.vst3/Contents/x86_64-win/Other.vst3"
drive_listing >"$WORK/before.files"

# --- Install ---------------------------------------------------------------------------------------
status=0
run_wine "Z:$INSTALLER" /S >"$WORK/install.log" 2>&1 || status=$?
settle
drive_listing >"$WORK/installed.files"
comm -13 "$WORK/before.files" "$WORK/installed.files" >"$WORK/added.files"
if [ "$status" -eq 0 ]; then
  pass "install: \"/S\" exited with 0, adding $(wc -l <"$WORK/added.files") files and folders"
else
  failed "install: \"/S\" exited with $status (log: $WORK/install.log)"
fi
if [ -d "$INSTALLED" ] && diff -r "$BUNDLE" "$INSTALLED" >"$WORK/bundle.diff" 2>&1; then
  pass "install: Common Files\\VST3 holds the bundle's $(find "$BUNDLE" -type f | wc -l) files as built"
else
  failed "install: the installed bundle differs from the built one ($WORK/bundle.diff)"
  head -5 "$WORK/bundle.diff" | sed 's/^/  /' || true
fi

SYSTEM_REG="$WINEPREFIX/system.reg"
registry_key "$SYSTEM_REG" "$UNINSTALL_KEY" >"$WORK/uninstall-key.values"
expected=("DisplayName=$NAME" "Publisher=$VENDOR" "DisplayVersion=$VERSION")
wrong=()
for pair in "${expected[@]}"; do
  value="$(registry_value "$SYSTEM_REG" "$UNINSTALL_KEY" "${pair%%=*}")"
  [ "$value" = "${pair#*=}" ] || wrong+=("${pair%%=*} is \"$value\", not \"${pair#*=}\"")
done
if [ "${#wrong[@]}" -eq 0 ]; then
  pass "install: registered as \"$NAME\", $VENDOR, $VERSION, as the module reports itself"
else
  failed "install: the uninstall entry: ${wrong[*]}"
fi
if grep -qiF "Wow6432Node\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\$NAME]" "$SYSTEM_REG"; then
  failed "install: the uninstall entry is (also) in the 32-bit registry"
fi
UNINSTALLER="$(registry_value "$SYSTEM_REG" "$UNINSTALL_KEY" UninstallString | sed 's/^"\(.*\)"$/\1/')"
QUIET="$(registry_value "$SYSTEM_REG" "$UNINSTALL_KEY" QuietUninstallString)"
if [ -n "$UNINSTALLER" ] && [ -f "$(unix_path "$UNINSTALLER")" ] && [ "$QUIET" = "\"$UNINSTALLER\" /S" ]; then
  pass "install: the uninstaller is $UNINSTALLER, quietly with /S"
else
  failed "install: no uninstaller at \"$UNINSTALLER\" (quiet: $QUIET)"
fi

# --- Steinberg's validator on the installed bundle ------------------------------------------------
VALIDATOR="$ROOT/../shared/tools/vst3-validator/validator.exe"
if [ ! -f "$VALIDATOR" ]; then
  echo "installer-check: SKIP Steinberg's validator: ../shared/tools/vst3-validator is absent in this clone"
else
  at="C:\\Program Files\\Common Files\\VST3\\$(basename "$BUNDLE")"
  if run_wine "$VALIDATOR" "$at" >"$WORK/validator.log" 2>&1; then
    pass "validator on the installed bundle: $(grep -a 'Result:' "$WORK/validator.log" | tr -d '\r' | tail -1)"
  else
    failed "validator on the installed bundle: $(grep -a 'Result:' "$WORK/validator.log" | tr -d '\r' | tail -1) (log: $WORK/validator.log)"
  fi
  settle
fi

# --- Uninstall -------------------------------------------------------------------------------------
# Runs the registered quiet uninstaller. It copies itself away and runs from there, so the first
# program ends at once; the server's end marks the uninstall's. Lists drive C: afterwards.
uninstall() { # name for the log and the listing
  local status=0
  if [ -n "$UNINSTALLER" ]; then
    run_wine "$UNINSTALLER" /S >"$WORK/$1.log" 2>&1 || status=$?
  else
    status=127
  fi
  settle
  drive_listing >"$WORK/$1.files"
  return "$status"
}
uninstall_entry_gone() { ! grep -qiF "Uninstall\\\\$NAME]" "$SYSTEM_REG"; }

# While a host holds the module open, the uninstaller (run in place, "_?=", to wait for its status)
# fails and stays registered, to be run again. The holder reads the module as its standard input; its
# output file appears once cmd has opened that (it opens the input first). Both command lines are
# batch files, as "_?=" must come last and unquoted, which Wine's own quoting of arguments does not allow.
HELD="C:\\Program Files\\Common Files\\VST3\\$(basename "$BUNDLE")\\Contents\\x86_64-win\\$(basename "$DLL_NAME")"
FLAG="$WINEPREFIX/drive_c/held.log"
batch() { printf '%s\r\n' "@$2" >"$WINEPREFIX/drive_c/$1.bat"; run_wine cmd /c "C:\\$1.bat"; }
batch hold "ping -n 120 127.0.0.1 <\"$HELD\" >C:\\held.log" >/dev/null 2>&1 &
for _ in $(seq 120); do [ -f "$FLAG" ] && break; sleep 0.5; done
[ -f "$FLAG" ] || failed "holding the module: cmd did not start the holder within a minute"
# The installer, too, fails rather than skip the file.
status=0
[ -f "$FLAG" ] && { run_wine "Z:$INSTALLER" /S >"$WORK/install-held.log" 2>&1 || status=$?; }
if [ "$status" -ne 0 ]; then
  pass "install while a host holds the module: exited with $status"
else
  failed "install while a host holds the module: exited with 0"
fi
status=0
if [ -f "$FLAG" ] && [ -n "$UNINSTALLER" ]; then
  batch uninstall-held "\"$UNINSTALLER\" /S _?=${UNINSTALLER%\\*}" >"$WORK/uninstall-held.log" 2>&1 || status=$?
fi
run_wine taskkill /f /im ping.exe >/dev/null 2>&1 || true
settle
rm -f "$FLAG" "$WINEPREFIX"/drive_c/*.bat
if [ "$status" -ne 0 ] && [ -f "$(unix_path "$HELD")" ] && [ -f "$(unix_path "$UNINSTALLER")" ] &&
  [ -n "$(registry_value "$SYSTEM_REG" "$UNINSTALL_KEY" DisplayName)" ]; then
  pass "uninstall while a host holds the module: exited with $status, still registered"
else
  failed "uninstall while a host holds the module: exited with $status (held: $([ -f "$(unix_path "$HELD")" ] && echo yes || echo no); registered: $([ -n "$(registry_value "$SYSTEM_REG" "$UNINSTALL_KEY" DisplayName)" ] && echo yes || echo no))"
fi

# Run again: drive C: and the registry are as they were before the install.
status=0
uninstall uninstall || status=$?
if [ "$status" -eq 0 ] && [ -s "$WORK/added.files" ] && cmp -s "$WORK/before.files" "$WORK/uninstall.files"; then
  pass "uninstall: exited with 0; the $(wc -l <"$WORK/added.files") files and folders the installer added are gone, and nothing else"
else
  failed "uninstall: exited with $status; drive C: differs from before the install (< before, > after):"
  diff "$WORK/before.files" "$WORK/uninstall.files" | grep '^[<>]' | head -5 | sed 's/^/  /' || true
fi
if uninstall_entry_gone; then
  pass "uninstall: the uninstall entry is gone"
else
  failed "uninstall: the uninstall entry is still in the registry"
fi

# Over an earlier install whose bundle held a file and a folder more, with a file of the user's put into
# the bundle since: the install leaves the bundle as built but for the user's file, and the uninstall
# then leaves that file, with the folders holding it, and removes the rest.
EARLIER="$WORK/earlier/$(basename "$BUNDLE")"
mkdir -p "$WORK/earlier"
cp -r "$BUNDLE" "$EARLIER"
# Its name has a space, a letter beyond ASCII and what NSIS would read as a variable.
EARLIER_FILE="Contents/Earlier/früher \$INSTDIR.txt"
mkdir -p "$EARLIER/Contents/Earlier"
echo "only the earlier bundle's" >"$EARLIER/$EARLIER_FILE"
USER_FILE="$INSTALLED/Contents/Resources/my-notes.txt"
status=0
if cmake "-DBUNDLE=$EARLIER" "-DPRODUCT=$NAME" "-DVENDOR=$VENDOR" "-DVERSION=$VERSION" \
  "-DOUTFILE=$WORK/earlier/setup.exe" "-DWORK=$WORK/earlier/lists" -P "$ROOT/cmake/MakeWindowsInstaller.cmake" \
  >"$WORK/earlier-make.log" 2>&1; then
  run_wine "Z:$WORK/earlier/setup.exe" /S >"$WORK/earlier-install.log" 2>&1 || status=$?
else
  status="none: the earlier installer could not be made ($WORK/earlier-make.log)"
fi
settle
if [ "$status" -eq 0 ] && [ -f "$INSTALLED/$EARLIER_FILE" ] && [ -d "$(dirname "$USER_FILE")" ]; then
  echo "mine" >"$USER_FILE"
  status=0
  run_wine "Z:$INSTALLER" /S >"$WORK/upgrade.log" 2>&1 || status=$?
  settle
  if [ "$status" -eq 0 ] && diff -r -x "$(basename "$USER_FILE")" "$BUNDLE" "$INSTALLED" >"$WORK/upgrade.diff" 2>&1 &&
    grep -qx mine "$USER_FILE"; then
    pass "install over an earlier one: the bundle is as built, without the earlier bundle's own file and folder, with the file put into it since"
  else
    failed "install over an earlier one: exited with $status; the bundle differs from the built one ($WORK/upgrade.diff) or lost the file put into it"
    head -5 "$WORK/upgrade.diff" | sed 's/^/  /' || true
  fi
else
  failed "install over an earlier one: the earlier installer exited with $status or installed no $EARLIER_FILE"
fi

status=0
uninstall uninstall-kept || status=$?
for path in "$USER_FILE" "$(dirname "$USER_FILE")" "$INSTALLED/Contents" "$INSTALLED"; do
  echo ".${path#"$WINEPREFIX/drive_c"}"
done | sort >"$WORK/kept.files"
if [ "$status" -eq 0 ] && grep -qx mine "$USER_FILE" 2>/dev/null &&
  cmp -s <(sort -u "$WORK/before.files" "$WORK/kept.files") "$WORK/uninstall-kept.files"; then
  pass "uninstall: a file put into the bundle stays, with the $(($(wc -l <"$WORK/kept.files") - 1)) folders holding it; the rest goes"
else
  failed "uninstall with a file put into the bundle: exited with $status; drive C: differs from before the install but for that file and its folders (< expected, > after):"
  diff <(sort -u "$WORK/before.files" "$WORK/kept.files") "$WORK/uninstall-kept.files" | grep '^[<>]' | head -5 | sed 's/^/  /' || true
fi

if [ "${#failures[@]}" -gt 0 ]; then
  echo "installer-check: ${#failures[@]} checks failed"
  exit 1
fi
echo "installer-check: every check passed"
