#include "canvas.h"

#include "handheld/font_6x10.h"
#include "handheld/png_file.h"

cCanvas::cCanvas(int width, int height)
    : m_Width(width > 0 ? width : 0), m_Height(height > 0 ? height : 0),
      m_Rgb(size_t(m_Width) * size_t(m_Height) * 3, 0)
{
}

sColour cCanvas::Pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_Width || y >= m_Height)
        return {0, 0, 0};
    const uint8_t* p = &m_Rgb[(size_t(y) * size_t(m_Width) + size_t(x)) * 3];
    return {p[0], p[1], p[2]};
}

void cCanvas::Put(int x, int y, sColour colour)
{
    if (x < 0 || y < 0 || x >= m_Width || y >= m_Height)
        return;
    uint8_t* p = &m_Rgb[(size_t(y) * size_t(m_Width) + size_t(x)) * 3];
    p[0] = colour.r;
    p[1] = colour.g;
    p[2] = colour.b;
}

void cCanvas::Fill(sColour colour)
{
    FillRect(0, 0, m_Width, m_Height, colour);
}

void cCanvas::FillRect(int x, int y, int w, int h, sColour colour)
{
    for (int row = y; row < y + h; ++row)
        HorizontalLine(x, row, w, colour);
}

void cCanvas::VerticalGradient(int x, int y, int w, int h, sColour top, sColour bottom)
{
    for (int row = 0; row < h; ++row) {
        auto mix = [&](uint8_t a, uint8_t b) {
            return uint8_t(h > 1 ? (a * (h - 1 - row) + b * row + (h - 1) / 2) / (h - 1) : a);
        };
        HorizontalLine(x, y + row, w, {mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b)});
    }
}

void cCanvas::Outline(int x, int y, int w, int h, sColour colour)
{
    if (w <= 0 || h <= 0)
        return;
    HorizontalLine(x, y, w, colour);
    HorizontalLine(x, y + h - 1, w, colour);
    for (int row = y + 1; row < y + h - 1; ++row) {
        Put(x, row, colour);
        Put(x + w - 1, row, colour);
    }
}

void cCanvas::HorizontalLine(int x, int y, int w, sColour colour)
{
    for (int col = x; col < x + w; ++col)
        Put(col, y, colour);
}

void cCanvas::Text(int x, int y, const std::string& text, sColour colour, int scale)
{
    for (unsigned char c : text) {
        const uint8_t* rows = font_6x10 + FONT_GLYPH_HEIGHT * c;
        for (int r = 0; r < FONT_GLYPH_HEIGHT; ++r)
            for (int k = 0; k < FONT_GLYPH_WIDTH; ++k)
                if ((rows[r] >> (FONT_GLYPH_WIDTH - 1 - k)) & 1)
                    FillRect(x + k * scale, y + r * scale, scale, scale, colour);
        x += FONT_GLYPH_WIDTH * scale;
    }
}

int cCanvas::TextWidth(const std::string& text, int scale)
{
    return int(text.size()) * FONT_GLYPH_WIDTH * scale;
}

void cCanvas::CentredText(int x, int w, int y, const std::string& text, sColour colour, int scale)
{
    Text(x + (w - TextWidth(text, scale)) / 2, y, text, colour, scale);
}

bool cCanvas::Save(const std::string& path, const sColour* transparent) const
{
    uint8_t key[3] = {};
    if (transparent) {
        key[0] = transparent->r;
        key[1] = transparent->g;
        key[2] = transparent->b;
    }
    return png_save_rgb_indexed(m_Rgb.data(), m_Width, m_Height, path.c_str(), transparent ? key : nullptr);
}
