# The import reads .rpk archives (zip files holding an XML layout) with
# libzip and tinyxml2; a build without them (the handheld's cross build)
# refuses archives with the reason (rpk_absent.cpp). Its headers name each
# other without a folder, so their own folder is on its users' include path.
option(ZEMBRA_RPK "zembra-cart and the program read .rpk archives (needs libzip and tinyxml2)" ON)
get_target_property(cartimport_sources ${ZEMBRA_TARGET} SOURCES)
if(ZEMBRA_RPK)
  list(FILTER cartimport_sources EXCLUDE REGEX "/rpk_absent\\.cpp$")
  pkg_check_modules(ZEMBRA_LIBZIP REQUIRED libzip)
  pkg_check_modules(ZEMBRA_TINYXML2 REQUIRED IMPORTED_TARGET tinyxml2)
  target_link_libraries(${ZEMBRA_TARGET} PRIVATE PkgConfig::ZEMBRA_TINYXML2)
  # libzip is opened when the first archive is read (zip_library.cpp), so
  # only its headers take part in the build; the program loads it by the
  # name its library file records.
  target_include_directories(${ZEMBRA_TARGET} PRIVATE ${ZEMBRA_LIBZIP_INCLUDE_DIRS})
  target_compile_options(${ZEMBRA_TARGET} PRIVATE ${ZEMBRA_LIBZIP_CFLAGS_OTHER})
  target_link_libraries(${ZEMBRA_TARGET} PRIVATE ${CMAKE_DL_LIBS})
  list(GET ZEMBRA_LIBZIP_LINK_LIBRARIES 0 zembra_libzip_file)
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${zembra_libzip_file}
                  OUTPUT_VARIABLE zembra_libzip_headers ERROR_QUIET)
  if(NOT zembra_libzip_headers MATCHES "SONAME +([^ \r\n]+)")
    message(FATAL_ERROR "cannot read the library name of ${zembra_libzip_file} (with ${CMAKE_OBJDUMP})")
  endif()
  target_compile_definitions(${ZEMBRA_TARGET} PRIVATE ZEMBRA_LIBZIP_SONAME="${CMAKE_MATCH_1}")
else()
  list(FILTER cartimport_sources EXCLUDE REGEX "/(rpk_archive|zip_library)\\.cpp$")
endif()
set_target_properties(${ZEMBRA_TARGET} PROPERTIES SOURCES "${cartimport_sources}")
target_include_directories(${ZEMBRA_TARGET} ${ZEMBRA_KIND} ${CMAKE_SOURCE_DIR}/src/cartimport)
