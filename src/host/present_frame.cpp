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
bool counterRunning = false;
uint32_t secondEnd = 0;
int framesThisSecond = 0;

void CopyCentred()
{
    SDL_Rect to = {Sint16((SCREEN_WIDTH - EMU_WIDTH) / 2), Sint16((SCREEN_HEIGHT - EMU_HEIGHT) / 2),
                   Uint16(EMU_WIDTH), Uint16(EMU_HEIGHT)};
    SDL_BlitSurface(emu_surface, nullptr, screen, &to);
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
void CopyStretched()
{
    bool lockScreen = SDL_MUSTLOCK(screen), lockSource = SDL_MUSTLOCK(emu_surface);
    if (lockScreen)
        SDL_LockSurface(screen);
    if (lockSource)
        SDL_LockSurface(emu_surface);
    const uint8_t* source = static_cast<const uint8_t*>(emu_surface->pixels);
    uint8_t* target = static_cast<uint8_t*>(screen->pixels);
    for (int group = 0; group < EMU_HEIGHT / 4; ++group) {
        uint8_t* out = target + 5 * group * screen->pitch;
        for (int k = 0; k < 4; ++k) {
            const uint8_t* in = source + (4 * group + k) * emu_surface->pitch;
            StretchLine(reinterpret_cast<const uint16_t*>(in), reinterpret_cast<uint16_t*>(out + k * screen->pitch));
        }
        std::memcpy(out + 4 * screen->pitch, out + 3 * screen->pitch, SCREEN_WIDTH * sizeof(uint16_t));
    }
    if (lockSource)
        SDL_UnlockSurface(emu_surface);
    if (lockScreen)
        SDL_UnlockSurface(screen);
}

void Show(ShellSettings& s)
{
    if (screen && emu_surface) {
        if (s.ti99_render_mode == kRenderFit)
            CopyStretched();
        else
            CopyCentred();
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
    if (s.screenshot_countdown > 0 && --s.screenshot_countdown == 0)
        save_screenshot();
}

// Waits until the frame's time comes: frames are `1000 / limit` ms apart,
// counted from the previous frame's time, so a late frame is made up by the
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
    }
    while (TicksBefore(now, limiterNext)) {
        HostDelay(limiterNext - now);
        now = HostTicks();
    }
    uint32_t period = uint32_t(1000 / s.ti99_speed_limiter);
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

void ResetFramePresenter()
{
    limiterRunning = false;
    limiterNext = 0;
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
        Show(s);
    }
    CountFrame(s, Limit(s));
}
