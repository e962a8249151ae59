# The font's picture is compared with its expected one.
target_compile_definitions(handheld_tests PRIVATE ZEMBRA_GOLDEN_DIR="${CMAKE_SOURCE_DIR}/tests/golden")
