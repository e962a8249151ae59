# The assembler's tests drive its library directly, run the zembra-asm
# program itself, and check a program that was assembled at build time.
target_link_libraries(apps_tests PRIVATE zembra_asm_lib)
add_dependencies(apps_tests zembra-asm)
zembra_program_path(asm_program zembra-asm)
target_compile_definitions(apps_tests PRIVATE
  ZEMBRA_ASM="${asm_program}"
  ZEMBRA_PROGRAM_SOURCES="${CMAKE_SOURCE_DIR}/tests/programs")

# The cartridge tool's tests drive its library, run zembra-cart itself, and
# build .rpk archives with libzip.
target_link_libraries(apps_tests PRIVATE zembra_cart_lib)
if(ZEMBRA_RPK)
  pkg_check_modules(ZEMBRA_TEST_LIBZIP REQUIRED IMPORTED_TARGET libzip)
  target_link_libraries(apps_tests PRIVATE PkgConfig::ZEMBRA_TEST_LIBZIP)
endif()
add_dependencies(apps_tests zembra-cart zembra_test_programs)
zembra_program_path(cart_program zembra-cart)
target_compile_definitions(apps_tests PRIVATE ZEMBRA_CART="${cart_program}")
if(NOT ZEMBRA_SDL)
  return()  # the rest runs or links the SDL programs
endif()

# A console image made by zembra-cart boots in the headless runner.
add_dependencies(apps_tests zembra-run zembra_test_programs)
target_compile_definitions(apps_tests PRIVATE ZEMBRA_RUN="$<TARGET_FILE:zembra-run>")

# `cmake --install` of this very build is staged below a scratch DESTDIR, so
# everything it installs must be built first.
add_dependencies(apps_tests zembra zembra-run zembra-cart zembra-asm zembra_firmware zembra_pictures)
target_compile_definitions(apps_tests PRIVATE
  ZEMBRA_CMAKE="${CMAKE_COMMAND}"
  ZEMBRA_BUILD_DIR="${CMAKE_BINARY_DIR}"
  ZEMBRA_SYSTEM_DIR="${ZEMBRA_SYSTEM_DIR}"
  ZEMBRA_FIRMWARE="${CMAKE_BINARY_DIR}/firmware")

# The menu pictures are checked as the generator draws them.
target_link_libraries(apps_tests PRIVATE zembra_pictures_lib)

# The libretro core runs in the real RetroArch (Debian's retroarch), headless;
# without RetroArch its tests are skipped.
if(TARGET zembra_libretro)
  # RetroArch cannot load a core built with the sanitizers' run-time; the
  # sanitizer build tests the core in its own process only.
  find_program(ZEMBRA_RETROARCH_PROGRAM retroarch)
  set(retroarch_program "${ZEMBRA_RETROARCH_PROGRAM}")
  if(NOT ZEMBRA_RETROARCH_PROGRAM OR ZEMBRA_SANITIZE)
    set(retroarch_program "")
  endif()
  add_dependencies(apps_tests zembra_libretro)
  target_include_directories(apps_tests PRIVATE ${ZEMBRA_LIBRETRO_INCLUDE})
  target_link_libraries(apps_tests PRIVATE ${CMAKE_DL_LIBS})
  target_compile_definitions(apps_tests PRIVATE
    ZEMBRA_LIBRETRO_CORE="$<TARGET_FILE:zembra_libretro>"
    ZEMBRA_LIBRETRO_INFO="${CMAKE_BINARY_DIR}/apps/libretro/zembra_libretro.info"
    ZEMBRA_RETROARCH="${retroarch_program}")
endif()
