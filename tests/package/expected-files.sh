# Sourced by the package tests: the files that an install holds, one path a line, sorted.
# Usage: expected_files PREFIX VST3_DIR LV2_DIR VST3_ARCH
#   PREFIX     where bin/ and share/ go
#   VST3_DIR   the folder that holds the VST3 bundle (PREFIX/lib/vst3, or ~/.vst3 for one user)
#   LV2_DIR    the same for the LV2 bundle
#   VST3_ARCH  the architecture folder inside the VST3 bundle, e.g. x86_64-linux
expected_files() {
  local prefix="$1" vst3="$2" lv2="$3" arch="$4"
  local id=com.osterlynn.quorvelstrings81
  printf '%s\n' \
    "$prefix/bin/quorvel-strings" \
    "$prefix/bin/quorvel-strings-81" \
    "$vst3/Quorvel Strings 81.vst3/Contents/$arch/Quorvel Strings 81.so" \
    "$vst3/Quorvel Strings 81.vst3/Contents/Resources/moduleinfo.json" \
    "$lv2/Quorvel Strings 81.lv2/libQuorvel Strings 81.so" \
    "$lv2/Quorvel Strings 81.lv2/dsp.ttl" \
    "$lv2/Quorvel Strings 81.lv2/manifest.ttl" \
    "$lv2/Quorvel Strings 81.lv2/ui.ttl" \
    "$prefix/share/applications/$id.desktop" \
    "$prefix/share/icons/hicolor/scalable/apps/$id.svg" \
    "$prefix/share/man/man1/quorvel-strings.1.gz" \
    "$prefix/share/man/man1/quorvel-strings-81.1.gz" \
    "$prefix/share/doc/quorvel-strings-81/changelog.gz" \
    "$prefix/share/doc/quorvel-strings-81/copyright" | LC_ALL=C sort
}

# Every regular file and symbolic link below the given folders, one path a line, sorted.
found_files() {
  find "$@" \( -type f -o -type l \) 2>/dev/null | LC_ALL=C sort
}
