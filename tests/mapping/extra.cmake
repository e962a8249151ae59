# The headless runner's button input is tested by running zembra-run itself
# on a program of ours.
add_dependencies(mapping_tests zembra-run)
target_compile_definitions(mapping_tests PRIVATE ZEMBRA_RUN="$<TARGET_FILE:zembra-run>")
