// The menu shell's bitmap font: 256 Latin-1 glyphs of 6x10 pixels. Row r of
// character c is the byte at FONT_GLYPH_HEIGHT * c + r; bit 5 is the leftmost
// pixel, bit 0 the rightmost.
#pragma once

#include <cstdint>

constexpr int FONT_GLYPH_WIDTH = 6;
constexpr int FONT_GLYPH_HEIGHT = 10;

extern const uint8_t font_6x10[256 * FONT_GLYPH_HEIGHT];
