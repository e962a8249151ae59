#include "handheld/screen.h"

#include <SDL_image.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "base/quiet_stderr.h"
#include "base/regular_file.h"
#include "handheld/device.h"
#include "handheld/font_6x10.h"
#include "handheld/host_clock.h"
#include "handheld/data_files.h"
#include "handheld/png_file.h"
#include "handheld/settings.h"

SDL_Surface* screen = nullptr;
SDL_Surface* emu_surface = nullptr;
SDL_Surface* slot_thumbnails[SLOT_COUNT] = {};
SDL_Surface* preview_thumbnail = nullptr;
SDL_Surface* menu_background = nullptr;
SDL_Surface* no_thumbnail_image = nullptr;
SDL_Surface* help_background = nullptr;
SDL_Surface* splash_image = nullptr;
SDL_Surface* current_background = nullptr;
int screen_scale = 1;
bool screen_fullscreen = false;

namespace {

// The display when `screen` is scaled onto it; null when `screen` is the
// display itself.
SDL_Surface* display = nullptr;
std::string init_error;

const uint8_t* font = font_6x10;
SDL_Joystick* joystick = nullptr;
bool menu_pictures_tried = false;
bool help_picture_tried = false;
bool splash_picture_tried = false;

constexpr int SPLASH_TEXT_X = 140;
constexpr int SPLASH_TEXT_Y = 224;
constexpr int SPLASH_BUTTON_READS = 50;

// How the cleared pixels of a glyph are painted.
enum class GlyphGround { background_picture, colour, untouched };

SDL_Surface* create_like_screen(int width, int height)
{
    const SDL_PixelFormat* f = screen->format;
    return SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, f->BitsPerPixel, f->Rmask, f->Gmask, f->Bmask, 0);
}

void free_surface(SDL_Surface*& surface)
{
    if (surface) {
        SDL_FreeSurface(surface);
        surface = nullptr;
    }
}

// Pixels of `screen` are written directly: it is a 16-bit software surface.
inline void put_pixel(int x, int y, uint16_t colour)
{
    if (x < 0 || y < 0 || x >= screen->w || y >= screen->h)
        return;
    reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(screen->pixels) + y * screen->pitch)[x] = colour;
}

// The pixel of the current background picture at screen coordinates, as a
// screen colour; black outside the picture or without one.
uint16_t background_pixel(int x, int y)
{
    const SDL_Surface* bg = current_background;
    if (!bg || x < 0 || y < 0 || x >= bg->w || y >= bg->h)
        return 0;
    const SDL_PixelFormat* f = bg->format;
    const uint8_t* p = static_cast<const uint8_t*>(bg->pixels) + y * bg->pitch + x * f->BytesPerPixel;
    Uint32 value;
    switch (f->BytesPerPixel) {
    case 1: value = *p; break;
    case 2: value = *reinterpret_cast<const Uint16*>(p); break;
    case 3:
        value = SDL_BYTEORDER == SDL_LIL_ENDIAN ? Uint32(p[0] | p[1] << 8 | p[2] << 16)
                                                : Uint32(p[0] << 16 | p[1] << 8 | p[2]);
        break;
    default: value = *reinterpret_cast<const Uint32*>(p); break;
    }
    Uint8 r, g, b;
    SDL_GetRGB(value, const_cast<SDL_PixelFormat*>(f), &r, &g, &b);
    return map_rgb(r, g, b);
}

void put_glyph(int x, int y, uint8_t code, uint16_t foreground, GlyphGround ground, uint16_t background,
               bool draw_set = true)
{
    const uint8_t* rows = font + FONT_GLYPH_HEIGHT * code;
    for (int r = 0; r < FONT_GLYPH_HEIGHT; ++r) {
        for (int k = 0; k < FONT_GLYPH_WIDTH; ++k) {
            if ((rows[r] >> (FONT_GLYPH_WIDTH - 1 - k)) & 1) {
                if (draw_set)
                    put_pixel(x + k, y + r, foreground);
            } else if (ground == GlyphGround::colour) {
                put_pixel(x + k, y + r, background);
            } else if (ground == GlyphGround::background_picture) {
                put_pixel(x + k, y + r, background_pixel(x + k, y + r));
            }
        }
    }
}

void put_text(int x, int y, const char* text, uint16_t foreground, GlyphGround ground, uint16_t background)
{
    if (!screen || !text)
        return;
    const int start_x = x;
    for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text); *p; ++p) {
        uint8_t code = *p;
        if ((code == 0xC2 || code == 0xC3) && p[1] != 0) {
            uint8_t decoded = decode_latin1_pair(code, p[1]);
            if (decoded) {
                code = decoded;
                ++p;
            }
        }
        put_glyph(x, y, code, foreground, ground, background);
        x += FONT_GLYPH_WIDTH;
        if (x >= SCREEN_WIDTH - FONT_GLYPH_WIDTH) {
            x = start_x;
            y += FONT_GLYPH_HEIGHT;
        }
        if (y >= SCREEN_HEIGHT - FONT_GLYPH_WIDTH)
            break;
    }
}

// Clips an inclusive rectangle to the screen; false when nothing is left.
bool clip_inclusive(int& x, int& y, int& w, int& h)
{
    if (w < 0 || h < 0)
        return false;
    long x1 = long(x) + w, y1 = long(y) + h;
    long x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
    if (x1 >= SCREEN_WIDTH)
        x1 = SCREEN_WIDTH - 1;
    if (y1 >= SCREEN_HEIGHT)
        y1 = SCREEN_HEIGHT - 1;
    if (x0 > x1 || y0 > y1)
        return false;
    x = int(x0);
    y = int(y0);
    w = int(x1 - x0);
    h = int(y1 - y0);
    return true;
}

// A picture of the program's data (data_files.h), or null when none is found.
SDL_Surface* load_picture(const char* name)
{
    const std::string path = find_data_file(name);
    return path.empty() || !IsRegularFile(path.c_str()) ? nullptr : IMG_Load(path.c_str());
}

void show_background(SDL_Surface* picture)
{
    current_background = picture;
    if (picture)
        blit_at(0, 0, picture);
    else
        clear_screen(0);
}

}  // namespace

namespace {

#ifndef ZEMBRA_HANDHELD
// SDL 1.2 falls back to drawing ASCII art into the terminal when it finds no
// display, and its text-mode drivers (aalib, caca) retitle and clear the
// terminal as they start, before anyone could refuse them. So unless
// SDL_VIDEODRIVER names a driver, only those that draw on a display are
// tried, in SDL's own order.
constexpr const char* kDisplayDrivers[] = {"x11", "dga", "fbcon", "directfb"};

bool start_video()
{
    const char* asked = getenv("SDL_VIDEODRIVER");
    if (asked && *asked) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
            return true;
        init_error = std::string("cannot start SDL: ") + SDL_GetError();
        return false;
    }
    for (const char* driver : kDisplayDrivers) {
        setenv("SDL_VIDEODRIVER", driver, 1);
        const bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        unsetenv("SDL_VIDEODRIVER");
        if (started)
            return true;
    }
    const char* x_display = getenv("DISPLAY");
    init_error = x_display && *x_display
                     ? std::string("no display to open a window on (cannot open DISPLAY ") + x_display + ")"
                     : std::string("no display to open a window on (DISPLAY is not set)");
    return false;
}
#endif

// Lowers screen_scale to the largest whose window fits the display (nothing
// changes where SDL does not tell the display's size); fit_note says so.
std::string fit_note;

void fit_scale_to_display()
{
    const SDL_VideoInfo* info = SDL_GetVideoInfo();
    if (!info || info->current_w <= 0 || info->current_h <= 0)
        return;
    const int fits = std::max(1, std::min(info->current_w / SCREEN_WIDTH, info->current_h / SCREEN_HEIGHT));
    if (screen_scale <= fits)
        return;
    fit_note = "scale " + std::to_string(screen_scale) + " (" + std::to_string(SCREEN_WIDTH * screen_scale) + "x" +
               std::to_string(SCREEN_HEIGHT * screen_scale) + ") is larger than the display (" +
               std::to_string(info->current_w) + "x" + std::to_string(info->current_h) + "): using scale " +
               std::to_string(fits);
    screen_scale = fits;
}

// The display, and `screen` on it: the display itself at scale 1, else a
// surface of its pixel format that flip_screen scales onto it.
bool open_display()
{
    screen_scale = screen_scale < 1 ? 1 : screen_scale > SCREEN_SCALE_MAX ? SCREEN_SCALE_MAX : screen_scale;
    fit_scale_to_display();
    const int scale = screen_scale;
    Uint32 flags = screen_fullscreen ? SDL_FULLSCREEN : 0;
    SDL_Surface* mode = SDL_SetVideoMode(SCREEN_WIDTH * scale, SCREEN_HEIGHT * scale, 16, flags);
    if (!mode) {
        init_error = std::string("cannot set the video mode: ") + SDL_GetError();
        return false;
    }
    if (mode->format->BytesPerPixel != 2) {
        init_error = "the video mode has no 16-bit pixels";
        return false;
    }
    if (scale == 1) {
        screen = mode;
        return true;
    }
    const SDL_PixelFormat* format = mode->format;
    screen = SDL_CreateRGBSurface(SDL_SWSURFACE, SCREEN_WIDTH, SCREEN_HEIGHT, 16, format->Rmask, format->Gmask,
                                  format->Bmask, 0);
    if (!screen) {
        init_error = std::string("cannot create the screen: ") + SDL_GetError();
        return false;
    }
    display = mode;
    return true;
}

// One row of `screen` widened onto the display, each pixel Scale times:
// every frame of the desktop window goes through here. Four pixels at a time
// become Scale words of four display pixels each. A word holds at most two
// of the pixels; multiplying a pixel by a mask with a 1 in each of its 16-bit
// lanes copies it into them, and the scale, fixed per copy, fixes the masks.
constexpr int display_lane(int i)
{
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return i;
#else
    return 3 - i;
#endif
}

// The lanes of word j that show pixel `pixel` of the group of four.
constexpr uint64_t lanes_of(int scale, int j, int pixel)
{
    uint64_t mask = 0;
    for (int i = 0; i < 4; ++i)
        if ((4 * j + i) / scale == pixel)
            mask |= uint64_t(1) << (16 * display_lane(i));
    return mask;
}

template <int Scale, int J>
inline void widen_word(const uint16_t* from, uint16_t* to)
{
    constexpr int first = 4 * J / Scale;
    constexpr int last = (4 * J + 3) / Scale;
    uint64_t word = from[first] * lanes_of(Scale, J, first);
    if (last != first)
        word |= from[last] * lanes_of(Scale, J, last);
    memcpy(to + 4 * J, &word, sizeof word);
}

template <int Scale, int... J>
void widen_row(const uint16_t* __restrict from, uint16_t* __restrict to, std::integer_sequence<int, J...>)
{
    static_assert(SCREEN_WIDTH % 4 == 0, "whole groups of four pixels");
    for (int x = 0; x < SCREEN_WIDTH; x += 4, from += 4, to += 4 * Scale)
        (widen_word<Scale, J>(from, to), ...);
}

template <int Scale>
void widen_row(const uint16_t* from, uint16_t* to)
{
    widen_row<Scale>(from, to, std::make_integer_sequence<int, Scale>());
}

using WidenRow = void (*)(const uint16_t*, uint16_t*);
constexpr WidenRow kWidenRow[SCREEN_SCALE_MAX + 1] = {nullptr,        nullptr,        widen_row<2>,
                                                      widen_row<3>,   widen_row<4>,   widen_row<5>,
                                                      widen_row<6>,   widen_row<7>,   widen_row<8>};
static_assert(SCREEN_SCALE_MAX == 8, "a widened copy for every scale");

// Each pixel of lines first to end of `screen` becomes a square of the
// display: a row is widened once, then copied for the rows below it.
void scale_onto_display(int first, int end)
{
    const int scale = display->w / SCREEN_WIDTH;
    if (scale < 2 || scale > SCREEN_SCALE_MAX)
        return;
    const WidenRow widen = kWidenRow[scale];
    if (SDL_MUSTLOCK(display) && SDL_LockSurface(display) != 0)
        return;
    for (int y = first; y < end; ++y) {
        const uint16_t* from = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(screen->pixels) +
                                                                 size_t(y) * screen->pitch);
        uint8_t* row = static_cast<uint8_t*>(display->pixels) + size_t(y) * scale * display->pitch;
        widen(from, reinterpret_cast<uint16_t*>(row));
        for (int k = 1; k < scale; ++k)
            memcpy(row + size_t(k) * display->pitch, row, size_t(SCREEN_WIDTH) * scale * 2);
    }
    if (SDL_MUSTLOCK(display))
        SDL_UnlockSurface(display);
}

}  // namespace

const char* screen_error()
{
    return init_error.c_str();
}

const char* screen_fit_note()
{
    return fit_note.c_str();
}

void screen_set_title(const char* game)
{
    std::string title = "Zembra";
    if (game && *game && strcmp(game, "default") != 0)
        title += std::string(" - ") + game;
    SDL_WM_SetCaption(title.c_str(), "Zembra");
}

bool screen_init()
{
    if (screen)
        screen_shutdown();
    init_error.clear();
    fit_note.clear();
    bool started;
    {
        cQuietStderr quiet;  // ALSA's complaints when there is no sound card
#ifdef ZEMBRA_HANDHELD
        started = SDL_Init(SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) >= 0;
#else
        started = SDL_Init(SDL_INIT_AUDIO | SDL_INIT_JOYSTICK) >= 0;
#endif
    }
    if (!started) {
        init_error = std::string("cannot start SDL: ") + SDL_GetError();
        return false;
    }
#ifndef ZEMBRA_HANDHELD
    if (!start_video()) {
        SDL_Quit();
        return false;
    }
#endif
    screen_set_title("");
    if (!open_display()) {
        if (display && screen)
            SDL_FreeSurface(screen);
        screen = display = nullptr;
        SDL_Quit();
        return false;
    }
    SDL_JoystickEventState(SDL_ENABLE);
    if (SDL_NumJoysticks() > 0)
        joystick = SDL_JoystickOpen(0);
    font = font_6x10;
    emu_surface = create_like_screen(EMU_WIDTH, EMU_HEIGHT);
    SDL_ShowCursor(SDL_DISABLE);
    show_splash();
    // The on-screen keyboard is set up here once it exists, with `screen` as
    // its drawing target.
    for (SDL_Surface*& thumbnail : slot_thumbnails)
        thumbnail = create_like_screen(THUMBNAIL_WIDTH, THUMBNAIL_HEIGHT);
    preview_thumbnail = create_like_screen(THUMBNAIL_WIDTH, THUMBNAIL_HEIGHT);
    device_apply_volume();
    return true;
}

void screen_shutdown()
{
    current_background = nullptr;
    for (SDL_Surface*& thumbnail : slot_thumbnails)
        free_surface(thumbnail);
    free_surface(preview_thumbnail);
    free_surface(emu_surface);
    free_surface(menu_background);
    free_surface(no_thumbnail_image);
    free_surface(help_background);
    free_surface(splash_image);
    menu_pictures_tried = help_picture_tried = splash_picture_tried = false;
    if (joystick)
        SDL_JoystickClose(joystick);
    joystick = nullptr;
    IMG_Quit();
    if (screen) {
        if (display)
            SDL_FreeSurface(screen);  // ours; the display surface belongs to SDL
        screen = display = nullptr;
        SDL_Quit();
    }
}

int (*quit_hook)(int code) = nullptr;

void quit_program(int code)
{
    if (quit_hook)
        code = quit_hook(code);
    SDL_CloseAudio();
    screen_shutdown();
    SDL_Quit();
    exit(code);
}

unsigned screen_flips;

void flip_screen()
{
    ++screen_flips;
    if (display) {
        scale_onto_display(0, SCREEN_HEIGHT);
        SDL_Flip(display);
    } else if (screen) {
        SDL_Flip(screen);
    }
}

void flip_screen_lines(int first, int end)
{
    first = std::max(first, 0);
    end = std::min(end, SCREEN_HEIGHT);
    ++screen_flips;
    if (first >= end)
        return;
    if (display) {
        scale_onto_display(first, end);
        const int scale = display->w / SCREEN_WIDTH;
        SDL_UpdateRect(display, 0, first * scale, Uint32(display->w), Uint32((end - first) * scale));
    } else if (screen) {
        SDL_UpdateRect(screen, 0, first, SCREEN_WIDTH, Uint32(end - first));
    }
}

void clear_screen(uint16_t colour)
{
    if (screen)
        SDL_FillRect(screen, nullptr, colour);
}

void clear_both_buffers()
{
    clear_screen(0);
    flip_screen();
    clear_screen(0);
    flip_screen();
}

bool emu_surface_cleared = false;

void clear_emu_surface(uint16_t colour)
{
    if (emu_surface)
        SDL_FillRect(emu_surface, nullptr, colour);
    emu_surface_cleared = true;
}

uint16_t map_rgb(uint8_t red, uint8_t green, uint8_t blue)
{
    if (!screen)
        return uint16_t((red >> 3) << 11 | (green >> 2) << 5 | blue >> 3);
    return uint16_t(SDL_MapRGB(screen->format, red, green, blue));
}

void fill_rect(int x, int y, int w, int h, uint16_t colour)
{
    if (!screen || !clip_inclusive(x, y, w, h))
        return;
    SDL_Rect rect{Sint16(x), Sint16(y), Uint16(w + 1), Uint16(h + 1)};
    SDL_FillRect(screen, &rect, colour);
}

void restore_background_rect(int x, int y, int w, int h)
{
    if (!screen || !clip_inclusive(x, y, w, h))
        return;
    if (!current_background) {
        fill_rect(x, y, w, h, 0);
        return;
    }
    for (int row = y; row <= y + h; ++row)
        for (int col = x; col <= x + w; ++col)
            put_pixel(col, row, background_pixel(col, row));
}

void blit_at(int x, int y, SDL_Surface* surface)
{
    if (!screen || !surface || x >= SCREEN_WIDTH || y >= SCREEN_HEIGHT || x <= -surface->w ||
        y <= -surface->h)
        return;
    SDL_Rect where{Sint16(x), Sint16(y), 0, 0};
    SDL_BlitSurface(surface, nullptr, screen, &where);
}

void draw_text(int x, int y, const char* text, uint16_t colour)
{
    put_text(x, y, text, colour, GlyphGround::background_picture, 0);
}

namespace {

constexpr int MESSAGE_X = PICTURE_MESSAGE_X, MESSAGE_Y = PICTURE_MESSAGE_Y;  // where the menus put theirs
constexpr uint32_t MESSAGE_MS = 1000;

struct PictureMessage {
    std::string text;
    uint16_t colour = 0;
    uint32_t since = 0;  // host milliseconds
} picture_message;

}  // namespace

void show_over_picture(const char* text, uint16_t colour)
{
    picture_message = {text, colour, host_ticks()};
    if (!screen)
        return;
    draw_text(MESSAGE_X, MESSAGE_Y, text, colour);
    flip_screen();
}

const char* message_over_picture(uint16_t* colour)
{
    if (picture_message.text.empty())
        return nullptr;
    if (host_ticks() - picture_message.since >= MESSAGE_MS) {
        picture_message.text.clear();
        return nullptr;
    }
    *colour = picture_message.colour;
    return picture_message.text.c_str();
}

void show_failure_over_picture(const char* text)
{
    constexpr int x = MESSAGE_X, y = MESSAGE_Y;
    constexpr uint32_t shown_ms = MESSAGE_MS;
    if (!screen)
        return;
    bool playing = SDL_GetAudioStatus() == SDL_AUDIO_PLAYING;
    if (playing)
        SDL_PauseAudio(1);
    draw_text(x, y, text, map_rgb(255, 0, 0));
    flip_screen();
    host_delay(shown_ms);
    if (playing)
        SDL_PauseAudio(0);
}

void draw_text_fg_bg(int x, int y, const char* text, uint16_t foreground, uint16_t background)
{
    put_text(x, y, text, foreground, GlyphGround::colour, background);
}

void draw_glyph(int x, int y, uint16_t foreground, uint16_t background, uint8_t code, bool draw_set,
                bool draw_clear)
{
    if (screen)
        put_glyph(x, y, code, foreground, draw_clear ? GlyphGround::colour : GlyphGround::untouched,
                  background, draw_set);
}

uint8_t decode_latin1_pair(uint8_t lead, uint8_t next)
{
    if (lead == 0xC2)
        return next;
    if (lead == 0xC3)
        return next | 0x40;
    return 0;
}

void show_menu_background()
{
    if (!menu_pictures_tried) {
        menu_pictures_tried = true;
        menu_background = load_picture("menu.png");
        no_thumbnail_image = load_picture("thumb.png");
    }
    show_background(menu_background);
}

void show_help_background()
{
    if (!help_picture_tried) {
        help_picture_tried = true;
        help_background = load_picture("help.png");
    }
    show_background(help_background);
}

void show_splash()
{
    if (!splash_picture_tried) {
        splash_picture_tried = true;
        splash_image = load_picture("splash.png");
        // In the screen's own pixel format it is drawn twice by a plain copy.
        if (splash_image && screen) {
            SDL_Surface* converted = SDL_ConvertSurface(splash_image, screen->format, SDL_SWSURFACE);
            if (converted) {
                SDL_FreeSurface(splash_image);
                splash_image = converted;
            }
        }
    }
    for (int pass = 0; pass < 2; ++pass) {
        blit_at(0, 0, splash_image);
        put_text(SPLASH_TEXT_X, SPLASH_TEXT_Y, SHELL_VERSION, 0, GlyphGround::untouched, 0);
        flip_screen();
    }
    ButtonState buttons;
    for (int i = 0; i < SPLASH_BUTTON_READS; ++i) {
        buttons_read(buttons);
        if (buttons.mask & (BUTTON_B | BUTTON_START))
            break;
    }
}

bool save_thumbnail(SDL_Surface* thumbnail, const char* path)
{
    if (!thumbnail || !emu_surface || thumbnail->format->BytesPerPixel != 2)
        return false;
    for (int y = 0; y < thumbnail->h && 2 * y < emu_surface->h; ++y) {
        const uint16_t* from = reinterpret_cast<const uint16_t*>(
            static_cast<const uint8_t*>(emu_surface->pixels) + 2 * y * emu_surface->pitch);
        uint16_t* to = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(thumbnail->pixels) + y * thumbnail->pitch);
        for (int x = 0; x < thumbnail->w && 2 * x < emu_surface->w; ++x)
            to[x] = from[2 * x];
    }
    return png_save(thumbnail, path);
}

void continue_screenshot_numbers()
{
    int newest = -1;
    struct timespec newest_time = {0, 0};
    for (int number = 0; number <= 9; ++number) {
        char path[SHELL_PATH_SIZE];
        int length = snprintf(path, sizeof path, "%s/scr/screenshot_%d.png", shell_settings.home_dir, number);
        struct stat info;
        if (length < 0 || size_t(length) >= sizeof path || stat(path, &info) != 0)
            continue;
        const struct timespec& t = info.st_mtim;
        if (newest < 0 || t.tv_sec > newest_time.tv_sec ||
            (t.tv_sec == newest_time.tv_sec && t.tv_nsec > newest_time.tv_nsec)) {
            newest = number;
            newest_time = t;
        }
    }
    shell_settings.screenshot_number = newest < 0 || newest == 9 ? 0 : newest + 1;
}

bool save_screenshot()
{
    char path[SHELL_PATH_SIZE];
    int number = shell_settings.screenshot_number;
    if (number < 0 || number > 9)
        number = 0;
    shell_settings.screenshot_number = number + 1 > 9 ? 0 : number + 1;
    int length = snprintf(path, sizeof path, "%s/scr/screenshot_%d.png", shell_settings.home_dir, number);
    if (length < 0 || size_t(length) >= sizeof path)
        return false;
    return png_save(emu_surface, path);
}
