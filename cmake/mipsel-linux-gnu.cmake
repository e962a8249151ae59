# Cross build for the handheld: a little-endian MIPS Linux, with Debian's
# mipsel-linux-gnu toolchain. ZEMBRA_TARGET_SYSROOT holds the target's own
# libraries (zlib, libzip, tinyxml2, SDL 1.2, SDL_image, libpng), unpacked from Debian's mipsel packages
# by scripts/test-handheld. Programs built here run on the build machine
# through qemu-mipsel (the test programs, and zembra-asm and zembra-cart when
# the build assembles the firmware).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR mips)
set(CMAKE_C_COMPILER mipsel-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER mipsel-linux-gnu-g++)

set(ZEMBRA_TARGET_ROOT /usr/mipsel-linux-gnu)
set(ZEMBRA_TARGET_SYSROOT "" CACHE PATH "The target's libraries, unpacked below this folder")
set(CMAKE_FIND_ROOT_PATH ${ZEMBRA_TARGET_ROOT} ${ZEMBRA_TARGET_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(target_libraries)
if(ZEMBRA_TARGET_SYSROOT)
  # PulseAudio (which SDL links) keeps its common library in a folder of its
  # own, named by a run path that would not lead into the sysroot.
  set(target_libraries ${ZEMBRA_TARGET_SYSROOT}/usr/lib/mipsel-linux-gnu:${ZEMBRA_TARGET_SYSROOT}/lib/mipsel-linux-gnu:${ZEMBRA_TARGET_SYSROOT}/usr/lib/mipsel-linux-gnu/pulseaudio)
  # What those libraries need in turn is found there when linking.
  string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -Wl,-rpath-link,${target_libraries}")
endif()

find_program(ZEMBRA_QEMU_MIPSEL qemu-mipsel REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${ZEMBRA_QEMU_MIPSEL} -L ${ZEMBRA_TARGET_ROOT})
if(target_libraries)
  list(APPEND CMAKE_CROSSCOMPILING_EMULATOR -E LD_LIBRARY_PATH=${target_libraries})
endif()
