# The menu shell draws with SDL 1.2, loads its pictures with SDL_image and
# reads and writes PNG files with libpng (checking their chunks' CRCs with
# zlib).
pkg_check_modules(ZEMBRA_SHELL_SDL REQUIRED IMPORTED_TARGET sdl SDL_image libpng zlib)
target_link_libraries(${ZEMBRA_TARGET} ${ZEMBRA_KIND} PkgConfig::ZEMBRA_SHELL_SDL)
