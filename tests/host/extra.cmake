# The renderer's tests compare their pictures with the reviewed ones in
# tests/golden/.
target_compile_definitions(host_tests PRIVATE ZEMBRA_GOLDEN_DIR="${CMAKE_SOURCE_DIR}/tests/golden")

# The headless runner's tests run the zembra-run program itself.
add_dependencies(host_tests zembra-run)
target_compile_definitions(host_tests PRIVATE ZEMBRA_RUN="$<TARGET_FILE:zembra-run>")

# They also run our free console firmware and the demo cartridge, which the
# build assembles into ${CMAKE_BINARY_DIR}/firmware.
if(TARGET zembra_firmware)
  add_dependencies(host_tests zembra_firmware)
  target_compile_definitions(host_tests PRIVATE ZEMBRA_FIRMWARE="${CMAKE_BINARY_DIR}/firmware")
endif()

# The program itself: its failures, its arguments, and its window under
# Xvfb, read back through Xlib.
add_dependencies(host_tests zembra)
target_compile_definitions(host_tests PRIVATE ZEMBRA_PROGRAM="$<TARGET_FILE:zembra>")
pkg_check_modules(ZEMBRA_TEST_X11 REQUIRED IMPORTED_TARGET x11)
target_link_libraries(host_tests PRIVATE PkgConfig::ZEMBRA_TEST_X11)
