#include "handheld/png_file.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "base/regular_file.h"
#include "base/safe_file.h"

namespace {

// Locks a surface for direct pixel access where SDL asks for it.
class SurfaceLock {
public:
    explicit SurfaceLock(SDL_Surface* s) : m_surface(SDL_MUSTLOCK(s) ? s : nullptr)
    {
        if (m_surface && SDL_LockSurface(m_surface) < 0)
            m_surface = nullptr;
    }
    ~SurfaceLock()
    {
        if (m_surface)
            SDL_UnlockSurface(m_surface);
    }

private:
    SDL_Surface* m_surface;
};

bool is_16_bit(const SDL_Surface* s)
{
    return s && s->format && s->format->BytesPerPixel == 2 && s->pixels;
}

// The picture as written: rows of RGB bytes, or of indices into `palette`
// when there is one; `transparent` is the see-through RGB colour, or with a
// palette marks its first entry see-through.
struct PngRows {
    const uint8_t* samples;
    int width, height;
    const std::vector<png_color>* palette;
    const uint8_t* transparent;
};

// libpng reports errors by a long jump back into the function that set it up;
// nothing with a destructor lives between setjmp and the jump.
bool write_png(FILE* file, const PngRows& picture)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    const bool paletted = picture.palette != nullptr;
    png_set_IHDR(png, info, png_uint_32(picture.width), png_uint_32(picture.height), 8,
                 paletted ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color_16 key{};
    png_byte see_through = 0;
    // The palette is written with all 256 entries, the unused ones black:
    // reading a picture whose palette is shorter, libpng checks every pixel
    // for an index beyond it, which costs as much as a third of the decoding.
    png_color full_palette[256] = {};
    if (paletted) {
        std::copy(picture.palette->begin(), picture.palette->end(), full_palette);
        png_set_PLTE(png, info, full_palette, 256);
    }
    if (picture.transparent && paletted) {
        png_set_tRNS(png, info, &see_through, 1, nullptr);
    } else if (picture.transparent) {
        key.red = picture.transparent[0];
        key.green = picture.transparent[1];
        key.blue = picture.transparent[2];
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    png_write_info(png, info);
    const size_t row_bytes = size_t(picture.width) * (paletted ? 1 : 3);
    for (int y = 0; y < picture.height; ++y)
        png_write_row(png, picture.samples + size_t(y) * row_bytes);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// The indices of a picture's pixels into a palette of its colours, the
// transparent one (if any) first; false when it has more than 256.
bool index_colours(const uint8_t* rgb, size_t pixels, const uint8_t* transparent, std::vector<uint8_t>* indices,
                   std::vector<png_color>* palette)
{
    std::map<uint32_t, uint8_t> index_of;
    auto add = [&](const uint8_t* p) {
        const uint32_t key = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        auto found = index_of.find(key);
        if (found != index_of.end())
            return int(found->second);
        if (palette->size() == 256)
            return -1;
        index_of.emplace(key, uint8_t(palette->size()));
        palette->push_back(png_color{p[0], p[1], p[2]});
        return int(palette->size() - 1);
    };
    if (transparent)
        add(transparent);
    indices->resize(pixels);
    for (size_t i = 0; i < pixels; ++i) {
        const int index = add(rgb + 3 * i);
        if (index < 0)
            return false;
        (*indices)[i] = uint8_t(index);
    }
    return true;
}

// Reads a whole picture with the transforms that give 8-bit grey, grey+alpha,
// BGR or BGRA rows. Pictures larger than the limits are refused by libpng
// before any row is allocated.
bool read_png(FILE* file, png_uint_32 max_width, png_uint_32 max_height,
              std::vector<uint16_t>& out, const SDL_PixelFormat& format, png_uint_32* width,
              png_uint_32* height)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_set_sig_bytes(png, 8);
    png_set_user_limits(png, max_width, max_height);
    png_read_png(png, info,
                 PNG_TRANSFORM_STRIP_16 | PNG_TRANSFORM_PACKING | PNG_TRANSFORM_EXPAND | PNG_TRANSFORM_BGR,
                 nullptr);
    png_uint_32 w = png_get_image_width(png, info);
    png_uint_32 h = png_get_image_height(png, info);
    int channels = png_get_channels(png, info);
    png_bytepp rows = png_get_rows(png, info);
    bool ok = rows && w <= max_width && h <= max_height && png_get_bit_depth(png, info) == 8;
    if (ok) {
        out.resize(size_t(w) * h);
        for (png_uint_32 y = 0; y < h; ++y) {
            const png_byte* p = rows[y];
            for (png_uint_32 x = 0; x < w; ++x, p += channels) {
                uint8_t r, g, b;
                if (channels <= 2) {  // grey, grey + alpha
                    r = g = b = p[0];
                } else {              // BGR, BGRA
                    b = p[0];
                    g = p[1];
                    r = p[2];
                }
                out[size_t(y) * w + x] = uint16_t(((r >> format.Rloss) << format.Rshift) |
                                                  ((g >> format.Gloss) << format.Gshift) |
                                                  ((b >> format.Bloss) << format.Bshift));
            }
        }
        *width = w;
        *height = h;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return ok;
}

}  // namespace

bool png_save(SDL_Surface* surface, const char* path)
{
    if (!is_16_bit(surface) || surface->w <= 0 || surface->h <= 0)
        return false;
    const SDL_PixelFormat& f = *surface->format;
    std::vector<uint8_t> rgb(size_t(surface->w) * size_t(surface->h) * 3);
    {
        SurfaceLock lock(surface);
        for (int y = 0; y < surface->h; ++y) {
            const uint16_t* row = reinterpret_cast<const uint16_t*>(
                static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch);
            uint8_t* out = &rgb[size_t(y) * size_t(surface->w) * 3];
            for (int x = 0; x < surface->w; ++x) {
                uint32_t p = row[x];
                *out++ = uint8_t(((p & f.Rmask) >> f.Rshift) << f.Rloss);
                *out++ = uint8_t(((p & f.Gmask) >> f.Gshift) << f.Gloss);
                *out++ = uint8_t(((p & f.Bmask) >> f.Bshift) << f.Bloss);
            }
        }
    }
    return png_save_rgb(rgb.data(), surface->w, surface->h, path);
}

bool png_save_rgb(const uint8_t* rgb, int width, int height, const char* path, const uint8_t* transparent)
{
    if (!rgb || width <= 0 || height <= 0)
        return false;
    cSafeFile out;
    if (!out.Open(path))
        return false;
    if (!write_png(out.File(), PngRows{rgb, width, height, nullptr, transparent}))
        return false;
    return out.Commit();
}

bool png_load(SDL_Surface* surface, const char* path)
{
    if (!is_16_bit(surface))
        return false;
    FILE* file = OpenRegularFile(path, "rb");
    if (!file)
        return false;
    png_byte signature[8];
    bool ok = fread(signature, 1, sizeof signature, file) == sizeof signature &&
              png_sig_cmp(signature, 0, sizeof signature) == 0;
    std::vector<uint16_t> pixels;
    png_uint_32 width = 0, height = 0;
    if (ok)
        ok = read_png(file, png_uint_32(surface->w), png_uint_32(surface->h), pixels, *surface->format,
                      &width, &height);
    fclose(file);
    if (!ok)
        return false;
    SurfaceLock lock(surface);
    for (png_uint_32 y = 0; y < height; ++y)
        memcpy(static_cast<uint8_t*>(surface->pixels) + y * surface->pitch, &pixels[size_t(y) * width],
               size_t(width) * 2);
    return true;
}

bool png_save_rgb_indexed(const uint8_t* rgb, int width, int height, const char* path, const uint8_t* transparent)
{
    if (!rgb || width <= 0 || height <= 0)
        return false;
    std::vector<uint8_t> indices;
    std::vector<png_color> palette;
    if (!index_colours(rgb, size_t(width) * size_t(height), transparent, &indices, &palette))
        return png_save_rgb(rgb, width, height, path, transparent);
    cSafeFile out;
    if (!out.Open(path) || !write_png(out.File(), PngRows{indices.data(), width, height, &palette, transparent}))
        return false;
    return out.Commit();
}

bool png_file_is_whole(const char* path)
{
    FILE* file = OpenRegularFile(path, "rb");
    if (!file)
        return false;
    std::vector<uint8_t> bytes;
    uint8_t block[4096];
    size_t got;
    while ((got = fread(block, 1, sizeof block, file)) > 0)
        bytes.insert(bytes.end(), block, block + got);
    const bool read_error = ferror(file) != 0;
    fclose(file);
    if (read_error || bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0)
        return false;
    auto big_endian = [&](size_t at) {
        return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 |
               bytes[at + 3];
    };
    size_t at = 8;
    bool first = true;
    while (bytes.size() - at >= 12) {
        const uint32_t length = big_endian(at);
        if (length > bytes.size() - at - 12)
            return false;  // cut short
        const uint8_t* type = &bytes[at + 4];
        const uLong crc = crc32(crc32(0L, Z_NULL, 0), type, uInt(length + 4));
        if (crc != big_endian(at + 8 + length))
            return false;
        const bool header = memcmp(type, "IHDR", 4) == 0;
        if (first != header)
            return false;
        if (header && (length < 8 || big_endian(at + 8) == 0 || big_endian(at + 12) == 0))
            return false;
        first = false;
        if (memcmp(type, "IEND", 4) == 0)
            return true;
        at += 12 + size_t(length);
    }
    return false;  // no IEND
}
