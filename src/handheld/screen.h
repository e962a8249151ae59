// The handheld's display and every drawing primitive of the menu shell: the
// 320x240 16-bit `screen`, the 256x192 `emu_surface` that holds the console
// picture, the thumbnail surfaces, the menu pictures, and text in the 6x10
// font.
#pragma once

#include <SDL.h>

#include <cstdint>

constexpr int SCREEN_WIDTH = 320;
constexpr int SCREEN_HEIGHT = 240;
constexpr int EMU_WIDTH = 256;
constexpr int EMU_HEIGHT = 192;
constexpr int THUMBNAIL_WIDTH = 128;
constexpr int THUMBNAIL_HEIGHT = 96;
constexpr int SLOT_COUNT = 5;

// The version shown on the splash picture.
constexpr const char* SHELL_VERSION = "1.1.0";

extern SDL_Surface* screen;
extern SDL_Surface* emu_surface;
// One thumbnail per save slot, and the file requester's preview.
extern SDL_Surface* slot_thumbnails[SLOT_COUNT];
extern SDL_Surface* preview_thumbnail;

// The pictures "menu.png", "thumb.png", "help.png", "splash.png" of the
// program's data (handheld/data_files.h), each null while absent.
extern SDL_Surface* menu_background;
extern SDL_Surface* no_thumbnail_image;
extern SDL_Surface* help_background;
extern SDL_Surface* splash_image;
// The picture that text is drawn over (menu or help background), or null.
extern SDL_Surface* current_background;

// How the 320x240 `screen` is shown: each of its pixels as a square of
// screen_scale by screen_scale display pixels (nearest neighbour), in a
// window or, with screen_fullscreen, on the whole display. Scale 1, the
// default, makes `screen` the display itself, as on the handheld; the
// desktop program sets its own before screen_init.
extern int screen_scale;
extern bool screen_fullscreen;
constexpr int SCREEN_SCALE_MAX = 8;

// Opens SDL (audio, video, joystick), sets the video mode (320x240x16 times
// the scale), creates the surfaces, shows the splash and applies the initial
// volume. A scale whose window is larger than the display is lowered to the
// largest that fits (screen_scale then holds it, screen_fit_note says so).
// False, with nothing created and the reason in screen_error, when SDL or
// the video mode cannot be set up; without SDL_VIDEODRIVER naming one, SDL's
// text-mode drivers (aalib, libcaca), which write to the terminal as they
// start, are not tried at all.
bool screen_init();
// Why the last screen_init failed (SDL's own words where it has them).
const char* screen_error();
// How the last screen_init lowered the scale to fit the display; empty when
// it did not.
const char* screen_fit_note();
// The window's title: "Zembra", and " - GAME" for a game other than
// "default".
void screen_set_title(const char* game);
// Frees every surface and picture and shuts SDL down, so screen_init can run
// again.
void screen_shutdown();
// Closes audio, shuts SDL down and ends the process at once; quit_hook,
// when set, runs first, writes what the program keeps (the battery file)
// and gives the exit status, 1 rather than 0 when that failed (the headless
// runner finishes its outputs there too).
[[noreturn]] void quit_program(int code);
extern int (*quit_hook)(int code);

void flip_screen();
// The same for lines first to end of `screen` only, when nothing else of it
// changed since the last flip.
void flip_screen_lines(int first, int end);
// Flips so far: the frame presenter tells from it whether anyone else drew
// on the display since its own last flip.
extern unsigned screen_flips;
void clear_screen(uint16_t colour);
void clear_both_buffers();
void clear_emu_surface(uint16_t colour);
// Set when `emu_surface` was cleared: the video renderer, which redraws only
// what changed, then puts the console picture together whole and clears it.
extern bool emu_surface_cleared;
uint16_t map_rgb(uint8_t red, uint8_t green, uint8_t blue);

// The rectangle runs from column x to x + w and row y to y + h, both ends
// included; parts outside the screen are left out.
void fill_rect(int x, int y, int w, int h, uint16_t colour);
void restore_background_rect(int x, int y, int w, int h);
void blit_at(int x, int y, SDL_Surface* surface);

// Text wraps to the starting x when it reaches the right edge and stops near
// the bottom; UTF-8 pairs for U+0080..U+00FF draw their Latin-1 glyph.
void draw_text(int x, int y, const char* text, uint16_t colour);
// A failure told over a screen that stands still meanwhile (the comment
// editor's): `text` in red where the menus put their messages, for a second,
// with the sound paused.
void show_failure_over_picture(const char* text);
// A message over the console picture while the console runs on: shown at
// once where the menus put theirs, and drawn again over every presented
// frame until a second of the host clock has passed.
void show_over_picture(const char* text, uint16_t colour);
constexpr int PICTURE_MESSAGE_X = 120, PICTURE_MESSAGE_Y = 110;
// That message while its second lasts, else null; its colour in *colour.
const char* message_over_picture(uint16_t* colour);
void draw_text_fg_bg(int x, int y, const char* text, uint16_t foreground, uint16_t background);
void draw_glyph(int x, int y, uint16_t foreground, uint16_t background, uint8_t code, bool draw_set,
                bool draw_clear);
// The Latin-1 code of a two-byte UTF-8 form (lead 0xC2 or 0xC3), else 0.
uint8_t decode_latin1_pair(uint8_t lead, uint8_t next);

void show_menu_background();
void show_help_background();
void show_splash();

// Every second pixel of every second row of `emu_surface` into the 128x96
// surface, then written as PNG.
bool save_thumbnail(SDL_Surface* thumbnail, const char* path);
// `emu_surface` as "<home>/scr/screenshot_<n>.png"; n runs 0 to 9 in turn.
bool save_screenshot();
// The next screenshot number of a new run: the one after the newest
// scr/screenshot_N.png of the home directory (0 without any), so the pictures
// of an earlier run are not written over before the ten go round.
void continue_screenshot_numbers();
