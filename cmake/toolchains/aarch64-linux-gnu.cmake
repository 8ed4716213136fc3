# 64-bit ARM Linux with Debian's cross compiler (g++-aarch64-linux-gnu). Test programs run through
# qemu's user-mode emulator, which loads the target's libraries from Debian's aarch64 tree.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(QS_CROSS_TRIPLE aarch64-linux-gnu)
set(QS_CROSS_SYSROOT "/usr/${QS_CROSS_TRIPLE}" CACHE PATH "The target's libraries, for the emulator")

set(CMAKE_C_COMPILER "${QS_CROSS_TRIPLE}-gcc")
set(CMAKE_CXX_COMPILER "${QS_CROSS_TRIPLE}-g++")

set(CMAKE_FIND_ROOT_PATH "${QS_CROSS_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(QS_QEMU_AARCH64 qemu-aarch64)
if(QS_QEMU_AARCH64)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${QS_QEMU_AARCH64};-L;${QS_CROSS_SYSROOT}")
endif()
