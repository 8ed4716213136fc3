#!/usr/bin/env bash
# Makes the Debian package with CPack, has lintian judge it, unpacks it into a temporary root (no
# root rights needed) and uses it from there: LV2 discovery through LV2_PATH, the VST3 and LV2
# bundles through the hosting tests' loader, the tool, the manual pages and the desktop entry.
# Usage: package-test.sh --build DIR --work DIR --version X.Y.Z --vst3-arch NAME
#          --hosting-tests BINARY --tool BINARY --phrase FILE.mid --accepted-warnings "TAG;TAG..."
set -euo pipefail
while [ $# -gt 0 ]; do
  case "$1" in
    --build) BUILD="$2" ;;
    --work) WORK="$2" ;;
    --version) VERSION="$2" ;;
    --vst3-arch) VST3_ARCH="$2" ;;
    --hosting-tests) HOSTING_TESTS="$2" ;;
    --tool) BUILT_TOOL="$2" ;;
    --phrase) PHRASE="$2" ;;
    --accepted-warnings) ACCEPTED="$2" ;;
    *) echo "package-test: unknown argument $1" >&2; exit 2 ;;
  esac
  shift 2
done
HERE="$(cd "$(dirname "$0")" && pwd)"
source "$HERE/expected-files.sh"
URI="urn:osterlynn:quorvelstrings81"
ID="com.osterlynn.quorvelstrings81"
failures=0
fail() {
  echo "package-test: $*" >&2
  failures=$((failures + 1))
}

rm -rf "$WORK"
mkdir -p "$WORK/home"
export HOME="$WORK/home"

echo "== cpack"
cpack -G DEB --config "$BUILD/CPackConfig.cmake" -B "$WORK/cpack" >"$WORK/cpack.log" 2>&1 ||
  { cat "$WORK/cpack.log" >&2; echo "package-test: cpack failed" >&2; exit 1; }
deb="$WORK/cpack/quorvel-strings-81_${VERSION}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { ls -R "$WORK/cpack" >&2; echo "package-test: cpack made no $deb" >&2; exit 1; }
echo "$deb"

echo "== control fields"
dpkg-deb -f "$deb"
# Field | what its value must match (an extended regular expression for the whole value).
fields=(
  "Package|quorvel-strings-81"
  "Version|${VERSION//./\\.}"
  "Architecture|$(dpkg --print-architecture)"
  "Section|sound"
  "Maintainer|[^<>]+ <[^<>@ ]+@[^<>@ ]+>"
  "Description|.+"
  # dpkg-shlibdeps wrote the linked libraries; the libraries the framework opens itself are listed.
  "Depends|(.*, )?libc6 \\(>= [^)]+\\)(, .*)?"
  "Depends|(.*, )?libasound2 \\(>= [^)]+\\)(, .*)?"
  "Depends|(.*, )?libx11-6(, .*)?"
)
for row in "${fields[@]}"; do
  name="${row%%|*}" pattern="${row#*|}"
  value=$(dpkg-deb -f "$deb" "$name")
  grep -q -x -E "$pattern" <<<"$value" || fail "field $name is \"$value\", expected $pattern"
done

echo "== lintian"
lintian_output=$(lintian --tag-display-limit 0 "$deb" 2>&1 || true)
echo "${lintian_output:-(no findings)}"
errors=$(grep -c '^E: ' <<<"$lintian_output" || true)
[ "$errors" -eq 0 ] || fail "lintian reports $errors error(s)"
IFS=';' read -r -a accepted <<<"${ACCEPTED:-}"
warned=$(sed -n 's/^W: [^ ]*: \([^ ]*\).*/\1/p' <<<"$lintian_output" | sort -u)
for tag in $warned; do
  printf '%s\n' "${accepted[@]}" | grep -q -x -F "$tag" ||
    fail "lintian warns $tag, which the package description does not explain"
done
for tag in "${accepted[@]}"; do
  [ -z "$tag" ] || grep -q -x -F "$tag" <<<"$warned" ||
    fail "the package description explains the warning $tag, which lintian no longer gives"
done

echo "== unpacked files"
root="$WORK/root"
dpkg-deb -x "$deb" "$root"
expected=$(expected_files "$root/usr" "$root/usr/lib/vst3" "$root/usr/lib/lv2" "$VST3_ARCH")
found=$(found_files "$root")
if [ "$found" != "$expected" ]; then
  fail "the package does not hold exactly the expected files:"
  diff <(echo "$expected") <(echo "$found") | sed -n 's/^[<>]/  &/p' >&2 || true
fi
# Every library that the binaries link is found on this machine, where dpkg-shlibdeps looked.
while IFS= read -r binary; do
  missing=$(ldd "$binary" | grep 'not found' || true)
  [ -z "$missing" ] || fail "$binary links libraries that are not found: $missing"
done < <(grep -E '/bin/|\.so$' <<<"$expected")

vst3_bundle="$root/usr/lib/vst3/Quorvel Strings 81.vst3"
lv2_dir="$root/usr/lib/lv2"
lv2_bundle="$lv2_dir/Quorvel Strings 81.lv2"

echo "== LV2 discovery"
# LV2_PATH replaces the default search path, so only the unpacked bundle can answer.
info=$(LV2_PATH="$lv2_dir" lv2info "$URI") || fail "lv2info does not find $URI through LV2_PATH=$lv2_dir"
grep -q -E '^[[:space:]]+Name:[[:space:]]+Quorvel Strings 81$' <<<"$info" || fail "lv2info shows no name"
binary_url="file://$(sed -e 's/ /%20/g' <<<"$lv2_bundle/libQuorvel Strings 81.so")"
grep -q -F "$binary_url" <<<"$info" || fail "lv2info does not name the unpacked module $binary_url"
# The data files read as the build's do.
QS_SYSTEM_LV2=/usr/lib/lv2 bash "$HERE/../../scripts/lv2-check.sh" "$lv2_bundle" || fail "lv2-check fails on the unpacked bundle"

echo "== the bundles through the hosting tests' loader"
QS_HOSTED_VST3="$vst3_bundle" QS_HOSTED_LV2="$lv2_bundle" LV2_PATH="$lv2_dir" \
  "$HOSTING_TESTS" --gtest_brief=1 \
  --gtest_filter='Formats/HostedIdentity.*:Formats/HostedRender.*:Vst3Module.*' ||
  fail "the unpacked bundles fail the hosting tests"

echo "== the tool"
tool="$root/usr/bin/quorvel-strings"
version_line=$("$tool" --version) || fail "the tool's --version fails"
[ "$version_line" = "quorvel-strings $VERSION" ] || fail "--version prints \"$version_line\""
mkdir -p "$WORK/render"
"$tool" render "$PHRASE" "$WORK/render/packaged.wav" --length 2 || fail "the packaged tool cannot render"
"$BUILT_TOOL" render "$PHRASE" "$WORK/render/built.wav" --length 2 >/dev/null
cmp -s "$WORK/render/packaged.wav" "$WORK/render/built.wav" ||
  fail "the packaged tool renders other samples than the built one"

echo "== manual pages"
page="$root/usr/share/man/man1/quorvel-strings.1.gz"
for p in "$page" "$root/usr/share/man/man1/quorvel-strings-81.1.gz"; do
  warnings=$(LC_ALL=C MANWIDTH=80 man --warnings -l "$p" 2>&1 >/dev/null) || fail "man cannot render $p"
  [ -z "$warnings" ] || fail "man warns on $p: $warnings"
  lexgrog "$p" >/dev/null || fail "the NAME section of $p is not one whatis can read"
done
text=$(LC_ALL=C MANWIDTH=200 man -l "$page")
section() { # the lines of one section of the rendered page
  awk -v name="$1" '/^[A-Z][A-Z ]*$/ { on = ($0 == name); next } on' <<<"$text"
}
for name in NAME SYNOPSIS DESCRIPTION COMMANDS PARAMETERS "EXIT STATUS" EXAMPLES "SEE ALSO"; do
  [ -n "$(section "$name")" ] || fail "the manual page has no $name section"
done
# Everything that the packaged tool lists is in the page. grep reads each section whole: an early
# exit with -q would end awk on a broken pipe, which pipefail counts as a failure.
while read -r command; do
  section COMMANDS | grep -E "^ {3}$command( |\$)" >/dev/null || fail "the manual page lacks the command $command"
done < <("$tool" --help | sed -n 's/^ *quorvel-strings \([a-z][a-z-]*\).*/\1/p')
while read -r id; do
  section PARAMETERS | grep -E "^ +$id " >/dev/null || fail "the manual page lacks the parameter $id"
done < <("$tool" parameters | tail -n +2 | cut -d' ' -f1)
section "EXIT STATUS" | grep -E '^ +0 ' >/dev/null || fail "the manual page's exit statuses lack 0"

# An example that names a program by number and name says how the tool lists it, as the tool does.
while IFS='|' read -r number name listed; do
  [ "$number" = "$listed" ] && "$tool" programs | grep -Fx "$number $name" >/dev/null ||
    fail "the manual page says program $number, $name, is listed as $listed"
done < <(section EXAMPLES | tr -s ' \n' ' ' |
  grep -o 'factory program [0-9]*, [^,]*, which quorvel-strings programs lists as [0-9]*' |
  sed -E 's/^factory program ([0-9]+), ([^,]*), which .* lists as ([0-9]+)$/\1|\2|\3/')

# The page's examples run as printed, one after the other, with the packaged tool.
mkdir -p "$WORK/examples"
cp "$PHRASE" "$WORK/examples/phrase.mid"
cp "$(dirname "$PHRASE")/just-intonation-5-limit-c.scl" "$WORK/examples/"
# They are indented further than the text around them, and continue on lines that end in "\".
examples=$(section EXAMPLES | awk 'match($0, /^ +/) && RLENGTH > 7 { sub(/^ +/, ""); print }' |
  awk '/\\$/ { sub(/\\$/, ""); held = held $0; next } { print held $0; held = "" }')
[ "$(wc -l <<<"$examples")" -ge 5 ] || fail "the manual page shows fewer than five examples"
while IFS= read -r example; do
  (cd "$WORK/examples" && PATH="$root/usr/bin:$PATH" eval "$example" >/dev/null) ||
    fail "the manual page's example fails: $example"
done <<<"$examples"

echo "== desktop entry"
entry="$root/usr/share/applications/$ID.desktop"
desktop-file-validate "$entry" || fail "desktop-file-validate refuses $entry"
exec_path=$(sed -n 's/^Exec=//p' "$entry")
[ "$exec_path" = /usr/bin/quorvel-strings-81 ] || fail "the entry starts $exec_path"
[ -x "$root$exec_path" ] || fail "the entry's Exec is not in the package"
icon=$(sed -n 's/^Icon=//p' "$entry")
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "the entry's icon $icon is not in the package"

if [ "$failures" -gt 0 ]; then
  echo "package-test: $failures problem(s)" >&2
  exit 1
fi
echo "package-test: $(basename "$deb") is lintian-clean and works unpacked"
