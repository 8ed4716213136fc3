#!/usr/bin/env bash
# Installs the build's system packages and fetches the JUCE 8 source tree into the
# user's cache, so that a fresh Debian 12 machine builds from nothing and a second
# run downloads nothing. What it is doing goes to the error stream; the last line on
# standard output, and the only one, is the JUCE folder, which the build script reads.
set -euo pipefail

JUCE_VERSION="8.0.6"
JUCE_DEB_VERSION="8.0.6+ds-2"
CACHE_ROOT="${QS_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/quorvel-strings}"
JUCE_DIR="$CACHE_ROOT/juce-$JUCE_DEB_VERSION"

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config dpkg-dev
  libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
  libx11-dev libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev
  libxrandr-dev libxrender-dev libgl-dev libglu1-mesa-dev mesa-common-dev
  libpng-dev libjpeg-dev zlib1g-dev libflac-dev libogg-dev libvorbis-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  # The engine's vector lanes and maths (header-only).
  libxsimd-dev
  xvfb xauth clang libclang-rt-14-dev
  lv2-dev lilv-utils sordi
  # The LV2 plug-in in plain LV2 hosts: a test host on lilv, and jalv on a dummy JACK server.
  liblilv-dev jalv jackd2
  # The Debian package and its test: CPack reads the binaries' dependencies with dpkg-shlibdeps
  # (dpkg-dev) and file, lintian judges the package, and the unpacked man pages and desktop entry
  # are read with man and desktop-file-validate.
  file lintian man-db desktop-file-utils
  # Strict WAV readers that the tool's files are held to: SoX and libsndfile's sndfile-info.
  sox sndfile-programs
  # The end-to-end check in a real DAW: Ardour's headless Lua tool, and python3 to compare the
  # renders (about 55 MB to fetch and 215 MB installed without recommended packages).
  ardour python3
  # The engine's suites on other machines (scripts/cross-test.sh): the 64-bit ARM Linux and 64-bit
  # Windows cross compilers, qemu's user-mode emulator and Wine to run their test programs.
  g++-aarch64-linux-gnu qemu-user g++-mingw-w64-x86-64 g++-mingw-w64-x86-64-posix wine64
  # The Windows plug-in's installer (scripts/build-windows.sh --installer), tested under Wine.
  nsis
  # The engine for WebAssembly (scripts/cross-test.sh wasm32, scripts/web.sh) with Debian's emscripten,
  # its programs run by Node; the web page's tests drive Chromium headless through puppeteer-core,
  # which npm installs (tests/web).
  emscripten nodejs chromium
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node's own builds carry npm and conflict with Debian's package of it.
command -v npm >/dev/null || missing+=(npm)
if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${#missing[@]} system packages (the first time only; a few minutes): ${missing[*]}" >&2
  $SUDO apt-get update -qq >&2
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi

# The archive that serves Debian's main suite on this machine, so the private
# sources list follows whatever mirror the machine already trusts.
debian_archive_uri() {
  local f uri
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    uri=$(awk '
      /^[[:space:]]*$/ { if (uri != "" && suite_ok && comp_ok) { print uri; exit } uri=""; suite_ok=0; comp_ok=0; next }
      /^URIs:/ { uri=$2 }
      /^Suites:/ { for (i = 2; i <= NF; i++) if ($i !~ /-security$/ && $i !~ /-updates$/ && $i !~ /-backports$/) suite_ok=1 }
      /^Components:/ { for (i = 2; i <= NF; i++) if ($i == "main") comp_ok=1 }
      END { if (uri != "" && suite_ok && comp_ok) print uri }' "$f" | grep -v security | head -n1)
    if [ -n "$uri" ]; then echo "$uri"; return; fi
  done
  if [ -f /etc/apt/sources.list ]; then
    uri=$(awk '$1 == "deb" || $1 == "deb-src" { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; break } }' \
      /etc/apt/sources.list | grep -v security | head -n1)
    if [ -n "$uri" ]; then echo "$uri"; return; fi
  fi
  echo "setup: no Debian archive found in the machine's apt configuration" >&2
  return 1
}

fetch_juce() {
  if [ -f "$JUCE_DIR/.ready" ]; then return; fi
  local apt_dir="$CACHE_ROOT/apt"
  local work="$CACHE_ROOT/juce-fetch"
  local uri
  uri=$(debian_archive_uri)
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/archives/partial" "$apt_dir/etc/sources.list.d" "$apt_dir/etc/preferences.d"
  cat > "$apt_dir/etc/sources.list" <<SRC
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $uri trixie main
SRC
  local opts=(
    -o "Dir::Etc::SourceList=$apt_dir/etc/sources.list"
    -o "Dir::Etc::SourceParts=$apt_dir/etc/sources.list.d"
    -o "Dir::Etc::PreferencesParts=$apt_dir/etc/preferences.d"
    -o "Dir::State::Lists=$apt_dir/lists"
    -o "Dir::Cache::Archives=$apt_dir/archives"
    -o "Dir::Cache=$apt_dir/cache"
    -o "APT::Sandbox::User=root"
  )
  mkdir -p "$apt_dir/cache"
  echo "setup: fetching JUCE $JUCE_DEB_VERSION source from the trixie suite (the first time only)" >&2
  apt-get "${opts[@]}" update -qq >&2
  rm -rf "$work" && mkdir -p "$work"
  (cd "$work" && apt-get "${opts[@]}" source -qq "juce=$JUCE_DEB_VERSION" >&2)
  local tree
  tree=$(find "$work" -maxdepth 1 -type d -name "juce-$JUCE_VERSION*" | head -n1)
  [ -n "$tree" ] || { echo "setup: the JUCE source did not unpack" >&2; return 1; }
  rm -rf "$JUCE_DIR"
  mv "$tree" "$JUCE_DIR"
  rm -rf "$work"
  touch "$JUCE_DIR/.ready"
}

fetch_juce
echo "$JUCE_DIR"
