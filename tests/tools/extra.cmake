# The help viewer is tested through zembra-run.
include(${CMAKE_CURRENT_SOURCE_DIR}/support/menu_run.cmake)
zembra_menu_run_test(tools_tests)

# The file requester's runs load .rpk archives the tests build with libzip
# (in a build that reads them).
if(ZEMBRA_RPK)
  pkg_check_modules(ZEMBRA_TOOLS_TEST_LIBZIP REQUIRED IMPORTED_TARGET libzip)
  target_link_libraries(tools_tests PRIVATE PkgConfig::ZEMBRA_TOOLS_TEST_LIBZIP)
  target_compile_definitions(tools_tests PRIVATE ZEMBRA_TEST_RPK=1)
endif()
