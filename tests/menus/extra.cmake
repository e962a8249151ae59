# The main menu is tested through zembra-run.
include(${CMAKE_CURRENT_SOURCE_DIR}/support/menu_run.cmake)
zembra_menu_run_test(menus_tests)
