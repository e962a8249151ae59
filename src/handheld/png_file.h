// Screenshots and thumbnails as PNG files: 16-bit surfaces written as 8-bit
// RGB, and PNG pictures read back into 16-bit surfaces.
#pragma once

#include <SDL.h>

#include <cstdint>

// Writes the whole 16-bit surface as an 8-bit RGB PNG; each 5- or 6-bit
// colour value is shifted up with its low bits zero. The file is replaced
// only once the new picture is complete. Returns true on success.
bool png_save(SDL_Surface* surface, const char* path);

// Writes rows of 8-bit red, green, blue bytes (width x 3 bytes each, no gaps)
// as an RGB PNG, replacing the file only once it is complete. The picture
// generator writes its pictures with it. With `transparent` (three bytes) that
// colour is marked transparent in the file, so SDL_image loads the picture
// with it as the colour key.
bool png_save_rgb(const uint8_t* rgb, int width, int height, const char* path,
                  const uint8_t* transparent = nullptr);

// The same, but a picture of at most 256 colours is written with a palette
// (the transparent colour, if any, its one see-through entry): a third of the
// bytes to inflate when it is read, and SDL_image gives an 8-bit surface that
// blits through a colour map. A picture of more colours is written as RGB.
bool png_save_rgb_indexed(const uint8_t* rgb, int width, int height, const char* path,
                          const uint8_t* transparent = nullptr);

// Reads a PNG into the top left corner of a 16-bit surface (pixels beyond the
// picture keep their values). Fails, leaving the surface unchanged, when the
// file is missing, is no PNG, is damaged, or is wider or taller than the
// surface.
bool png_load(SDL_Surface* surface, const char* path);

// True when the file is a whole PNG as far as that shows without inflating
// it: the signature, then chunks whose lengths fit the file and whose CRCs
// match, IHDR first (a picture of non-zero size) and IEND last. It costs a
// read of the file and a CRC of its bytes, a small part of decoding it.
bool png_file_is_whole(const char* path);
