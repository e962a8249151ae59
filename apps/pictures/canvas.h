// A picture being drawn: 8-bit red, green and blue per pixel, with the few
// strokes our pictures are made of (fills, gradients, outlines, lines) and
// text in the shell's own 6x10 font, at any whole-number scale.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct sColour {
    uint8_t r, g, b;
};

class cCanvas {
public:
    cCanvas(int width, int height);

    int Width() const { return m_Width; }
    int Height() const { return m_Height; }
    sColour Pixel(int x, int y) const;

    // Every shape is clipped to the canvas. Rectangles are w x h pixels from
    // their top left corner (x, y).
    void Fill(sColour colour);
    void FillRect(int x, int y, int w, int h, sColour colour);
    // From `top` on the first row to `bottom` on the last, row by row.
    void VerticalGradient(int x, int y, int w, int h, sColour top, sColour bottom);
    // A frame one pixel wide just inside the rectangle.
    void Outline(int x, int y, int w, int h, sColour colour);
    void HorizontalLine(int x, int y, int w, sColour colour);

    // Latin-1 text with its glyph cells touching; only the set glyph pixels
    // are painted, each as a scale x scale block.
    void Text(int x, int y, const std::string& text, sColour colour, int scale = 1);
    static int TextWidth(const std::string& text, int scale = 1);
    // The text centred between x and x + w.
    void CentredText(int x, int w, int y, const std::string& text, sColour colour, int scale = 1);

    // As a PNG with a palette (8-bit RGB beyond 256 colours); the file is
    // replaced only once it is complete.
    // Pixels of the colour `transparent` points at are see-through.
    bool Save(const std::string& path, const sColour* transparent = nullptr) const;

private:
    void Put(int x, int y, sColour colour);

    int m_Width;
    int m_Height;
    std::vector<uint8_t> m_Rgb;
};
