# A memory image names its cartridge by the CRC-32 of its ROM (zlib).
pkg_check_modules(ZEMBRA_CORE_ZLIB REQUIRED IMPORTED_TARGET zlib)
target_link_libraries(${ZEMBRA_TARGET} ${ZEMBRA_KIND} PkgConfig::ZEMBRA_CORE_ZLIB)
