# The host layer draws the console picture, plays its sound and reads the
# host's clock through SDL 1.2.
pkg_check_modules(ZEMBRA_HOST_SDL REQUIRED IMPORTED_TARGET sdl)
target_link_libraries(${ZEMBRA_TARGET} ${ZEMBRA_KIND} PkgConfig::ZEMBRA_HOST_SDL)
# The disk controller card's ROM, assembled from firmware/disk and built in.
target_link_libraries(${ZEMBRA_TARGET} ${ZEMBRA_KIND} zembra_disk_rom)
