# Typing on the on-screen keyboard is tested through zembra-run as well.
include(${CMAKE_CURRENT_SOURCE_DIR}/support/menu_run.cmake)
zembra_menu_run_test(shell_tests)
