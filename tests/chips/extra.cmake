# The speech tests find the speech ROM through the host's file lookup. A
# build without SDL has no host library, so they take its two sources and the
# data-file helper it uses, which need nothing of SDL.
if(NOT TARGET zembra_host)
  target_sources(chips_tests PRIVATE
    ${CMAKE_SOURCE_DIR}/src/host/file_lookup.cpp ${CMAKE_SOURCE_DIR}/src/host/speech_rom.cpp
    ${CMAKE_SOURCE_DIR}/src/handheld/data_files.cpp)
  target_compile_definitions(chips_tests PRIVATE ZEMBRA_SYSTEM_DIR="${ZEMBRA_SYSTEM_DIR}")
endif()
