# zembra_menu_run_test(TARGET): the test program drives shell screens through
# zembra-run (tests/support/menu_run_fixture.h): the runner, our firmware,
# the menu pictures of the build and the expected pictures.
function(zembra_menu_run_test target)
  add_dependencies(${target} zembra-run zembra_firmware zembra_pictures)
  target_compile_definitions(${target} PRIVATE
    ZEMBRA_RUN="$<TARGET_FILE:zembra-run>"
    ZEMBRA_FIRMWARE="${CMAKE_BINARY_DIR}/firmware"
    ZEMBRA_PICTURES="${CMAKE_BINARY_DIR}/data"
    ZEMBRA_GOLDEN_DIR="${CMAKE_SOURCE_DIR}/tests/golden")
endfunction()
