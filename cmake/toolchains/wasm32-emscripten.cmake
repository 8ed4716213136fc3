# WebAssembly (wasm32) with Debian's emscripten, which carries SSE2's intrinsics onto WebAssembly's
# 128-bit SIMD: the engine's SSE2 lane loops run there as they are. Test programs run under Node.
set(EMSCRIPTEN_SYSTEM_PROCESSOR wasm32)
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

# Emscripten 3.1.6's loader fetches its module with fetch() wherever that exists, and Node's (since
# Node 18) cannot read a file path; without it the loader reads the file. NODERAWFS (set where the
# programs link) lets them read the machine's files, the recorded renders among them.
find_program(QS_NODE NAMES node nodejs REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${QS_NODE};--no-experimental-fetch" CACHE STRING "" FORCE)

# The build machine's xsimd headers, which CMakeLists.txt links into a folder of their own; the
# emscripten platform searches its own system folder only.
set(QS_XSIMD_HEADERS /usr/include CACHE PATH "The folder that holds xsimd/xsimd.hpp")
