# Cross build for the handheld: a little-endian MIPS Linux, with Debian's
# mipsel-linux-gnu toolchain. Programs built here run on the build machine
# through qemu-mipsel (the test programs, and zembra-asm and zembra-cart when
# the build assembles the firmware).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR mips)
set(CMAKE_C_COMPILER mipsel-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER mipsel-linux-gnu-g++)

set(ZEMBRA_TARGET_ROOT /usr/mipsel-linux-gnu)
set(CMAKE_FIND_ROOT_PATH ${ZEMBRA_TARGET_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(ZEMBRA_QEMU_MIPSEL qemu-mipsel REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${ZEMBRA_QEMU_MIPSEL} -L ${ZEMBRA_TARGET_ROOT})
