#!/usr/bin/env bash
# Installs the build with `cmake --install` into empty folders and checks that each install holds
# exactly the expected files, copies of what the build made, and that its manifest lists them all.
# Usage: install-test.sh BUILD_DIR WORK_DIR VST3_BUNDLE LV2_BUNDLE VST3_ARCH TOOL STANDALONE
set -euo pipefail
BUILD="$1" WORK="$2" VST3_BUNDLE="$3" LV2_BUNDLE="$4" ARCH="$5" TOOL="$6" STANDALONE="$7"
source "$(dirname "$0")/expected-files.sh"
failures=0
fail() {
  echo "install-test: $*" >&2
  failures=$((failures + 1))
}

# Case | prefix | folder of the VST3 bundle | of the LV2 bundle | options of cmake --install.
# Every case has its own empty home: the per-user prefix is ~/.local, whose bundles go where
# hosts look for one user's plug-ins, and no other install may write there.
cases=(
  'a prefix with a space|$case/pre fix|$prefix/lib/vst3|$prefix/lib/lv2|'
  'the per-user prefix|$HOME/.local|$HOME/.vst3|$HOME/.lv2|'
  'stripped|$case/stripped|$prefix/lib/vst3|$prefix/lib/lv2|--strip'
)

for row in "${cases[@]}"; do
  IFS='|' read -r name prefix_form vst3_form lv2_form options <<<"$row"
  echo "== $name"
  case="$WORK/${name// /-}"
  rm -rf "$case"
  mkdir -p "$case/home"
  export HOME="$case/home"
  prefix=$(eval echo "\"$prefix_form\"")
  vst3=$(eval echo "\"$vst3_form\"")
  lv2=$(eval echo "\"$lv2_form\"")

  # shellcheck disable=SC2086  # the options are words
  cmake --install "$BUILD" --prefix "$prefix" $options >"$case.log"

  expected=$(expected_files "$prefix" "$vst3" "$lv2" "$ARCH")
  found=$(found_files "$case")
  if [ "$found" != "$expected" ]; then
    fail "$name: the install does not hold exactly the expected files:"
    diff <(echo "$expected") <(echo "$found") | sed -n 's/^[<>]/  &/p' >&2 || true
    continue
  fi

  # The bundles hold what the build made, file for file; stripped modules only lose symbols.
  for pair in "$VST3_BUNDLE|$vst3" "$LV2_BUNDLE|$lv2"; do
    built="${pair%%|*}"
    installed="${pair#*|}/$(basename "$built")"
    if [ -z "$options" ]; then
      diff -r "$built" "$installed" >&2 || fail "$name: $installed differs from $built"
    else
      diff -r -x '*.so' "$built" "$installed" >&2 || fail "$name: $installed differs from $built"
    fi
  done
  for pair in "$TOOL|$prefix/bin/quorvel-strings" "$STANDALONE|$prefix/bin/quorvel-strings-81"; do
    built="${pair%%|*}"
    installed="${pair#*|}"
    [ -x "$installed" ] || fail "$name: $installed is not executable"
    if [ -z "$options" ]; then
      cmp -s "$built" "$installed" || fail "$name: $installed is not the built $built"
    fi
  done
  while IFS= read -r module; do
    [ "$(stat -c %a "$module")" = 644 ] || fail "$name: $module has mode $(stat -c %a "$module"), not 644"
  done < <(find "$vst3" "$lv2" -name '*.so')

  if [ "$options" = "--strip" ]; then
    while IFS= read -r binary; do
      if readelf -S "$binary" | grep -F '.symtab' >/dev/null; then fail "$name: $binary keeps its symbol table"; fi
    done < <(echo "$expected" | grep -E '/bin/|\.so$')
    # What hosts and users call still works without the symbols.
    nm -D --defined-only "$vst3/Quorvel Strings 81.vst3/Contents/$ARCH/Quorvel Strings 81.so" |
      grep -q ' GetPluginFactory$' || fail "$name: the stripped VST3 module lost its factory export"
    "$prefix/bin/quorvel-strings" --version >/dev/null || fail "$name: the stripped tool does not run"
  fi

  # The menu entry starts the installed application, quoted when its path has a space.
  entry="$prefix/share/applications/com.osterlynn.quorvelstrings81.desktop"
  exec_value="$prefix/bin/quorvel-strings-81"
  case "$exec_value" in *' '*) exec_value="\"$exec_value\"" ;; esac
  grep -q -x -F "Exec=$exec_value" "$entry" || fail "$name: the entry's $(grep '^Exec=' "$entry") is not Exec=$exec_value"
  desktop-file-validate "$entry" || fail "$name: desktop-file-validate refuses $entry"

  # The manifest lists every installed file, so that removing what it lists uninstalls.
  manifest="$BUILD/install_manifest.txt"
  listed=$(LC_ALL=C sort "$manifest")
  [ "$listed" = "$expected" ] || fail "$name: install_manifest.txt does not list exactly the installed files"
  tr '\n' '\0' <"$manifest" | xargs -0 rm -f
  [ -z "$(found_files "$case")" ] || fail "$name: files are left after removing the manifest's"
done

# The application's part alone, which scripts/install-desktop.sh installs.
echo "== the application component"
case="$WORK/application"
rm -rf "$case"
mkdir -p "$case/home"
export HOME="$case/home"
cmake --install "$BUILD" --prefix "$case/prefix" --component application >"$case.log"
expected=$(expected_files "$case/prefix" "$case/prefix/lib/vst3" "$case/prefix/lib/lv2" "$ARCH" |
  grep -E '/bin/quorvel-strings-81$|/applications/|/icons/|/quorvel-strings-81\.1\.gz$')
found=$(found_files "$case")
if [ "$found" != "$expected" ]; then
  fail "the application component does not hold exactly the application, its entry, icon and page:"
  diff <(echo "$expected") <(echo "$found") | sed -n 's/^[<>]/  &/p' >&2 || true
fi

if [ "$failures" -gt 0 ]; then
  echo "install-test: $failures problem(s)" >&2
  exit 1
fi
echo "install-test: every install holds exactly the expected files"
