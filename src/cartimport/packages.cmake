# The import reads .rpk archives (zip files holding an XML layout) with
# libzip and tinyxml2; a build without them (the handheld's cross build)
# refuses archives with the reason (rpk_absent.cpp). Its headers name each
# other without a folder, so their own folder is on its users' include path.
option(ZEMBRA_RPK "zembra-cart and the program read .rpk archives (needs libzip and tinyxml2)" ON)
get_target_property(cartimport_sources ${ZEMBRA_TARGET} SOURCES)
if(ZEMBRA_RPK)
  list(FILTER cartimport_sources EXCLUDE REGEX "/rpk_absent\\.cpp$")
  pkg_check_modules(ZEMBRA_LIBZIP REQUIRED IMPORTED_TARGET libzip)
  pkg_check_modules(ZEMBRA_TINYXML2 REQUIRED IMPORTED_TARGET tinyxml2)
  target_link_libraries(${ZEMBRA_TARGET} PRIVATE PkgConfig::ZEMBRA_LIBZIP PkgConfig::ZEMBRA_TINYXML2)
else()
  list(FILTER cartimport_sources EXCLUDE REGEX "/rpk_archive\\.cpp$")
endif()
set_target_properties(${ZEMBRA_TARGET} PROPERTIES SOURCES "${cartimport_sources}")
target_include_directories(${ZEMBRA_TARGET} ${ZEMBRA_KIND} ${CMAKE_SOURCE_DIR}/src/cartimport)
