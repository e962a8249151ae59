// A picture in memory, as the video renderer draws it: rows of pixels of
// whatever format its owner chose, and the colours they are made of.
#pragma once

#include <cstdint>

struct sColour {
    uint8_t r, g, b;
};

// Rows of pixels: the picture, or the renderer's tile layer.
struct sPixelBuffer {
    uint8_t* pixels = nullptr;
    int pitch = 0;  // bytes per row
    uint8_t* Row(int y) const { return pixels + y * pitch; }
};
