# The help viewer is tested through zembra-run.
include(${CMAKE_CURRENT_SOURCE_DIR}/support/menu_run.cmake)
zembra_menu_run_test(tools_tests)
