# Sourced by the build scripts: compiles through ccache where it is installed.
# Sets LAUNCHER to the CMake arguments that route the compilers through it.
LAUNCHER=()
if command -v ccache >/dev/null; then
  LAUNCHER=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
  # Clones live in different folders; relative paths let them share the cache.
  export CCACHE_BASEDIR="$ROOT"
  export CCACHE_NOHASHDIR=1
fi
