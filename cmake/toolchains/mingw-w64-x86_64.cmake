# 64-bit Windows with Debian's MinGW-w64 cross compiler (g++-mingw-w64-x86-64), in its POSIX threads
# flavour, which has std::thread. Test programs run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(QS_CROSS_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER "${QS_CROSS_TRIPLE}-gcc-posix")
set(CMAKE_CXX_COMPILER "${QS_CROSS_TRIPLE}-g++-posix")
set(CMAKE_RC_COMPILER "${QS_CROSS_TRIPLE}-windres")

set(CMAKE_FIND_ROOT_PATH "/usr/${QS_CROSS_TRIPLE}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The compiler's runtime and the threads library linked into each program, so a program runs on a
# bare Windows (or Wine) without the compiler's DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Wine keeps its settings in a prefix of its own inside the build folder, away from the user's.
find_program(QS_WINE64 NAMES wine64 wine PATHS /usr/lib/wine /usr/lib64/wine)
if(QS_WINE64)
    set(CMAKE_CROSSCOMPILING_EMULATOR
        "${CMAKE_COMMAND};-E;env;WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix;WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=;${QS_WINE64}")
endif()
