#include "host/present_frame.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "handheld/host_clock.h"
#include "handheld/screen.h"
#include "handheld/settings.h"

KeyboardOverlay keyboard_overlay = {false, nullptr, nullptr};

namespace {

constexpr int kRenderFit = 1;
// The keyboard sits 50 pixels in from the display's bottom right corner.
constexpr int kKeyboardOffset = -50;
constexpr uint16_t kCounterForeground = 0xFFFF;
constexpr uint16_t kCounterBackground = 0;

// The limiter's next frame time and the frame counter's current second, each
// started afresh when its setting is switched on.
bool limiterRunning = false;
uint32_t limiterNext = 0;
uint32_t limiterRemainder = 0;  // of 1000 / limit ms, in 1/limit ms: carried into the next period
bool counterRunning = false;
uint32_t secondEnd = 0;
int framesThisSecond = 0;

// What the display shows of the console picture, line by line, so a frame
// puts on the display only the lines that changed since the last one, and
// an unchanged frame nothing at all. Anything else that flipped the display
// (the menus), an overlay drawn over the picture or another render mode
// makes the next frame put everything back.
struct sShownPicture {
    bool valid = false;
    int renderMode = -1;
    bool overlay = false;
    unsigned flips = 0;
    const SDL_Surface* screen = nullptr;
    const SDL_Surface* source = nullptr;
    uint16_t lines[EMU_HEIGHT][EMU_WIDTH];
} shown;

const uint16_t* SourceLine(int y)
{
    return reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(emu_surface->pixels) +
                                             y * emu_surface->pitch);
}

uint16_t* ScreenLine(int y)
{
    return reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(screen->pixels) + y * screen->pitch);
}

// Which source lines differ from what the display shows, noted as shown;
// false when none does.
bool ChangedLines(bool all, bool changed[EMU_HEIGHT])
{
    bool any = false;
    for (int y = 0; y < EMU_HEIGHT; ++y) {
        const uint16_t* line = SourceLine(y);
        changed[y] = all || std::memcmp(line, shown.lines[y], sizeof shown.lines[y]) != 0;
        if (changed[y]) {
            std::memcpy(shown.lines[y], line, sizeof shown.lines[y]);
            any = true;
        }
    }
    return any;
}

void CopyCentred(const bool changed[EMU_HEIGHT])
{
    constexpr int left = (SCREEN_WIDTH - EMU_WIDTH) / 2, top = (SCREEN_HEIGHT - EMU_HEIGHT) / 2;
    for (int y = 0; y < EMU_HEIGHT; ++y)
        if (changed[y])
            std::memcpy(ScreenLine(top + y) + left, SourceLine(y), EMU_WIDTH * sizeof(uint16_t));
}

// One source line of 256 pixels onto 320: every four pixels a, b, c, d
// become a, avg(a, b), b, c, d.
inline void StretchLine(const uint16_t* in, uint16_t* out)
{
    for (int x = 0; x < EMU_WIDTH; x += 4, in += 4, out += 5) {
        out[0] = in[0];
        out[1] = AverageRGB565(in[0], in[1]);
        out[2] = in[1];
        out[3] = in[2];
        out[4] = in[3];
    }
}

// 256x192 onto 320x240: each group of four lines gets its last line twice.
void CopyStretched(const bool changed[EMU_HEIGHT])
{
    for (int y = 0; y < EMU_HEIGHT; ++y) {
        if (!changed[y])
            continue;
        int line = 5 * (y / 4) + y % 4;
        StretchLine(SourceLine(y), ScreenLine(line));
        if (y % 4 == 3)
            std::memcpy(ScreenLine(line + 1), ScreenLine(line), SCREEN_WIDTH * sizeof(uint16_t));
    }
}

void Show(ShellSettings& s, bool all)
{
    bool overlay = (keyboard_overlay.open && keyboard_overlay.place && keyboard_overlay.render) || s.ti99_view_fps;
    if (!screen || !emu_surface) {
        shown.valid = false;
    } else if (emu_surface->format->BytesPerPixel != 2 || screen->format->BytesPerPixel != 2) {
        // Not the handheld's 16-bit pixels: the whole picture, centred.
        shown.valid = false;
        SDL_Rect to = {Sint16((SCREEN_WIDTH - EMU_WIDTH) / 2), Sint16((SCREEN_HEIGHT - EMU_HEIGHT) / 2),
                       Uint16(EMU_WIDTH), Uint16(EMU_HEIGHT)};
        SDL_BlitSurface(emu_surface, nullptr, screen, &to);
    } else {
        all = all || !shown.valid || overlay || shown.overlay || s.ti99_render_mode != shown.renderMode ||
              screen_flips != shown.flips || screen != shown.screen || emu_surface != shown.source;
        shown.valid = true;
        shown.renderMode = s.ti99_render_mode;
        shown.overlay = overlay;
        shown.screen = screen;
        shown.source = emu_surface;
        bool lockScreen = SDL_MUSTLOCK(screen), lockSource = SDL_MUSTLOCK(emu_surface);
        if (lockScreen)
            SDL_LockSurface(screen);
        if (lockSource)
            SDL_LockSurface(emu_surface);
        bool changed[EMU_HEIGHT];
        bool any = ChangedLines(all, changed);
        if (any) {
            if (s.ti99_render_mode == kRenderFit)
                CopyStretched(changed);
            else
                CopyCentred(changed);
        }
        if (lockSource)
            SDL_UnlockSurface(emu_surface);
        if (lockScreen)
            SDL_UnlockSurface(screen);
        if (!any) {
            // Nothing new to show: the display keeps the frame it has.
            if (s.screenshot_countdown > 0 && --s.screenshot_countdown == 0)
                save_screenshot();
            return;
        }
    }
    if (keyboard_overlay.open && keyboard_overlay.place && keyboard_overlay.render) {
        keyboard_overlay.place(kKeyboardOffset, kKeyboardOffset);
        keyboard_overlay.render(s.vorlek_trans);
    }
    if (s.ti99_view_fps) {
        char text[32];
        std::snprintf(text, sizeof text, "%03d %3d", s.applied_clock, s.measured_frame_rate);
        draw_text_fg_bg(0, 0, text, kCounterForeground, kCounterBackground);
    }
    flip_screen();
    shown.flips = screen_flips;
    if (s.screenshot_countdown > 0 && --s.screenshot_countdown == 0)
        save_screenshot();
}

// Waits until the frame's time comes: frames are `1000 / limit` ms apart
// (in whole milliseconds, so 16 or 17 for 60), counted from the previous
// frame's time, so a late frame is made up by the
// next one unless it is a whole frame late.
uint32_t Limit(const ShellSettings& s)
{
    uint32_t now = HostTicks();
    if (s.ti99_speed_limiter <= 0) {
        limiterRunning = false;
        return now;
    }
    if (!limiterRunning) {
        limiterRunning = true;
        limiterNext = now;
        limiterRemainder = 0;
    }
    while (TicksBefore(now, limiterNext)) {
        HostDelay(limiterNext - now);
        now = HostTicks();
    }
    // 1000 / limit ms rounded down would run fast (16 ms for 60 frames a
    // second is 62.5): the remainder adds a millisecond whenever it makes one.
    const uint32_t limit = uint32_t(s.ti99_speed_limiter);
    uint32_t period = 1000 / limit;
    limiterRemainder = limiterRemainder % limit + 1000 % limit;
    if (limiterRemainder >= limit) {
        limiterRemainder -= limit;
        ++period;
    }
    limiterNext += period;
    if (TicksBefore(limiterNext, now))
        limiterNext = now + period;
    return now;
}

// Frames per second, presented or skipped: the count of every second once it
// is over.
void CountFrame(ShellSettings& s, uint32_t now)
{
    if (!s.ti99_view_fps) {
        counterRunning = false;
        return;
    }
    if (!counterRunning) {
        counterRunning = true;
        framesThisSecond = 0;
        secondEnd = now + 1000;
        return;
    }
    ++framesThisSecond;
    if (!TicksBefore(now, secondEnd)) {
        s.measured_frame_rate = framesThisSecond;
        framesThisSecond = 0;
        secondEnd = now + 1000;
    }
}

}  // namespace

void PresentWholeFrame()
{
    shown.valid = false;
}

void ResetFramePresenter()
{
    shown.valid = false;
    limiterRunning = false;
    limiterNext = 0;
    limiterRemainder = 0;
    counterRunning = false;
    secondEnd = 0;
    framesThisSecond = 0;
}

void PresentFrame()
{
    ShellSettings& s = shell_settings;
    if (s.menu_active)
        return;
    // One frame is shown, then psp_skip_max_frame are not.
    if (s.skip_countdown > 0 && s.psp_skip_max_frame != 0) {
        --s.skip_countdown;
    } else {
        s.skip_countdown = s.psp_skip_max_frame;
        Show(s, false);
    }
    CountFrame(s, Limit(s));
}
