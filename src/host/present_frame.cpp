#include "host/present_frame.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "handheld/font_6x10.h"
#include "handheld/host_clock.h"
#include "handheld/screen.h"
#include "handheld/settings.h"

KeyboardOverlay keyboard_overlay = {};

namespace {

// A screenshot the menu asked for; one that cannot be written says so.
void TakeScreenshot()
{
    if (!save_screenshot())
        show_over_picture("Can't save file !", map_rgb(255, 0, 0));
}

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
int skippedThisSecond = 0;

// The auto frame skip: a frame that took longer than its time (a 60th of a
// second, or the limiter's period) by more than kAutoSlackMs, as the host
// clock sees it from the end of one frame to the end of the next, lets the
// next frame go undrawn; at most kMostAutoSkips in a row, so the picture
// still moves. A pause of kAutoStallMs or more (a menu, a load) is no late
// frame.
constexpr int kMostAutoSkips = 4;
constexpr uint32_t kAutoSlackMs = 2;  // the machine loop's pacing moves frames by a millisecond or so
constexpr uint32_t kAutoStallMs = 250;
constexpr int kFramesPerSecond = 60;
bool autoRunning = false;
uint32_t autoLastEnd = 0;
bool autoLate = false;  // the last frame was late
int autoSkipsInRow = 0;

// What the display shows of the console picture, line by line. The renderer
// says which eight-pixel pieces of `emu_surface` it wrote since the last
// presented frame; of those, only the ones that differ from what the display
// shows are put on it again, and an unchanged frame is not flipped at all.
// Anything else that flipped the display (the menus), the on-screen
// keyboard or the frame counter coming or going, a keyboard that cannot say
// where it draws, or another render mode makes the next frame put
// everything back.
struct sShownPicture {
    bool valid = false;
    int renderMode = -1;
    bool keyboard = false;  // the on-screen keyboard was drawn over it
    bool counter = false;   // and the frame counter
    bool message = false;   // and a message (show_over_picture)
    char counterText[32] = "";
    unsigned flips = 0;
    const SDL_Surface* screen = nullptr;
    const SDL_Surface* source = nullptr;
    alignas(8) uint16_t lines[EMU_HEIGHT][EMU_WIDTH];
} shown;

constexpr int kPiece = 8;  // source pixels compared and put on the display together
constexpr uint32_t kWholeLine = ~0u;
static_assert(EMU_WIDTH == 32 * kPiece, "a line's pieces are the bits of a 32-bit mask");

// What of `emu_surface` was written since the last presented frame: per
// line a mask of pieces (bit n for pixels 8n to 8n + 7), and the lines from
// `firstLine` to `endLine` that have any.
uint32_t written[EMU_HEIGHT];
int firstLine = EMU_HEIGHT, endLine = 0;

void NoteWritten(int y, uint32_t pieces)
{
    written[y] |= pieces;
    firstLine = std::min(firstLine, y);
    endLine = std::max(endLine, y + 1);
}

inline int LowestPiece(uint32_t pieces) { return __builtin_ctz(pieces); }
inline int HighestPiece(uint32_t pieces) { return 31 - __builtin_clz(pieces); }

const uint16_t* SourceLine(int y)
{
    return reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(emu_surface->pixels) +
                                             y * emu_surface->pitch);
}

uint16_t* ScreenLine(int y)
{
    return reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(screen->pixels) + y * screen->pitch);
}

// Pixels read and written a word at a time: SDL's surfaces start their
// lines on word boundaries and a piece is 16 bytes in, 20 when stretched, so
// a piece's words are aligned; the type may alias the 16-bit pixels.
typedef uint32_t __attribute__((may_alias)) PixelWords;

// Whether piece `in` differs from what the display shows, `was`; if so the
// shown copy takes it. Compared a machine word at a time (64 bits on the
// desktop, 32 on the handheld; the shown lines are aligned for either).
typedef unsigned long __attribute__((may_alias)) MachineWords;

inline bool PieceChanged(const uint16_t* in, uint16_t* was)
{
    constexpr int kWords = kPiece * sizeof(uint16_t) / sizeof(unsigned long);
    static_assert(kWords == 2 || kWords == 4, "a piece is two or four machine words");
    const MachineWords* now = reinterpret_cast<const MachineWords*>(in);
    MachineWords* before = reinterpret_cast<MachineWords*>(was);
    unsigned long w[4] = {now[0], now[1], kWords == 4 ? now[2] : 0, kWords == 4 ? now[3] : 0};
    unsigned long differ = (w[0] ^ before[0]) | (w[1] ^ before[1]);
    if (kWords == 4)
        differ |= (w[2] ^ before[2]) | (w[3] ^ before[3]);
    if (differ == 0)
        return false;
    for (int i = 0; i < kWords; ++i)
        before[i] = w[i];
    return true;
}

// The given pieces of one source line centred on the display (those that
// changed, or all of them when `force`); the pieces put there.
uint32_t CopyLineCentred(int y, uint32_t pieces, bool force)
{
    constexpr int left = (SCREEN_WIDTH - EMU_WIDTH) / 2, top = (SCREEN_HEIGHT - EMU_HEIGHT) / 2;
    const uint16_t* in = SourceLine(y);
    uint16_t* was = shown.lines[y];
    uint16_t* out = ScreenLine(top + y) + left;
    if (force && pieces == kWholeLine) {
        std::memcpy(was, in, sizeof shown.lines[y]);
        std::memcpy(out, in, sizeof shown.lines[y]);
        return pieces;
    }
    uint32_t changed = 0;
    for (; pieces; pieces &= pieces - 1) {
        int n = LowestPiece(pieces), k = n * kPiece;
        if (PieceChanged(in + k, was + k) || force) {
            std::memcpy(out + k, in + k, kPiece * sizeof(uint16_t));
            changed |= 1u << n;
        }
    }
    return changed;
}

// Two neighbouring 16-bit pixels as the 32-bit word they make in memory.
constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
inline uint32_t PixelPair(uint32_t first, uint32_t second)
{
    return kLittleEndian ? first | second << 16 : first << 16 | second;
}
inline uint16_t FirstPixel(uint32_t pair) { return uint16_t(kLittleEndian ? pair : pair >> 16); }
inline uint16_t SecondPixel(uint32_t pair) { return uint16_t(kLittleEndian ? pair >> 16 : pair); }

// Eight source pixels onto ten: every four pixels a, b, c, d become
// a, avg(a, b), b, c, d. Four words read, five written: the handheld's
// processor would otherwise load and store every pixel on its own.
inline void StretchPiece(const uint16_t* in, uint16_t* out)
{
    if (sizeof(unsigned long) > 4) {
        // A 64-bit desktop moves single pixels as cheaply as words.
        out[0] = in[0];
        out[1] = AverageRGB565(in[0], in[1]);
        std::memcpy(out + 2, in + 1, 4 * sizeof *in);
        out[6] = AverageRGB565(in[4], in[5]);
        std::memcpy(out + 7, in + 5, 3 * sizeof *in);
        return;
    }
    const PixelWords* p = reinterpret_cast<const PixelWords*>(in);  // pixels 0-1, 2-3, 4-5, 6-7
    PixelWords* q = reinterpret_cast<PixelWords*>(out);
    uint32_t p0 = p[0], p1 = p[1], p2 = p[2];
    q[0] = PixelPair(FirstPixel(p0), AverageRGB565(FirstPixel(p0), SecondPixel(p0)));
    q[1] = PixelPair(SecondPixel(p0), FirstPixel(p1));
    q[2] = PixelPair(SecondPixel(p1), FirstPixel(p2));
    q[3] = PixelPair(AverageRGB565(FirstPixel(p2), SecondPixel(p2)), SecondPixel(p2));
    q[4] = p[3];
}

// The given pieces of one source line of 256 pixels onto 320 (those that
// changed, or all of them when `force`); each group of four lines shows its
// last line twice. The pieces put there.
uint32_t StretchLine(int y, uint32_t pieces, bool force)
{
    constexpr int piece = kPiece + 2;  // display pixels of a piece
    const uint16_t* in = SourceLine(y);
    uint16_t* was = shown.lines[y];
    int line = 5 * (y / 4) + y % 4;
    uint16_t* out = ScreenLine(line);
    uint32_t changed = 0;
    if (force) {
        for (uint32_t left = pieces; left; left &= left - 1) {
            int k = LowestPiece(left);
            std::memcpy(was + k * kPiece, in + k * kPiece, kPiece * sizeof(uint16_t));
            StretchPiece(in + k * kPiece, out + k * piece);
        }
        changed = pieces;
    } else {
        for (; pieces; pieces &= pieces - 1) {
            int k = LowestPiece(pieces);
            if (PieceChanged(in + k * kPiece, was + k * kPiece)) {
                StretchPiece(in + k * kPiece, out + k * piece);
                changed |= 1u << k;
            }
        }
    }
    // The repeated line shows the same as the one above it everywhere, so
    // the pieces between the changed ones may be copied too.
    if (changed && y % 4 == 3) {
        int first = LowestPiece(changed), end = HighestPiece(changed) + 1;
        std::memcpy(ScreenLine(line + 1) + first * piece, out + first * piece,
                    size_t(end - first) * piece * sizeof(uint16_t));
    }
    return changed;
}

// The display lines from `first` to `end` (none when end <= first).
struct sLines {
    int first = SCREEN_HEIGHT, end = 0;
    void Add(int from, int to)
    {
        first = std::min(first, from);
        end = std::max(end, to);
    }
    bool Any() const { return first < end; }
};

// Pieces of the source lines from `first` to `end`: what lies under a part
// of the display.
struct sRegion {
    int first = 0, end = 0;
    uint32_t pieces = 0;
};

// The source pieces shown in the display rectangle at x, y of width w and
// height h.
sRegion SourceUnder(bool fit, int x, int y, int w, int h)
{
    constexpr int left = (SCREEN_WIDTH - EMU_WIDTH) / 2, top = (SCREEN_HEIGHT - EMU_HEIGHT) / 2;
    sRegion r;
    int x0 = std::max(x, 0), x1 = std::min(x + w, int(SCREEN_WIDTH)) - 1;
    int y0 = std::max(y, 0), y1 = std::min(y + h, int(SCREEN_HEIGHT)) - 1;
    int firstPiece, lastPiece;
    if (fit) {
        firstPiece = x0 / (kPiece + 2);
        lastPiece = x1 / (kPiece + 2);
        // Every five display lines show four source lines, the last twice.
        r.first = 4 * (y0 / 5) + std::min(y0 % 5, 3);
        r.end = 4 * (y1 / 5) + std::min(y1 % 5, 3) + 1;
    } else {
        firstPiece = std::max(x0 - left, 0) / kPiece;
        lastPiece = std::min(x1 - left, EMU_WIDTH - 1) / kPiece;
        r.first = std::max(y0 - top, 0);
        r.end = std::min(y1 - top, EMU_HEIGHT - 1) + 1;
    }
    if (x0 > x1 || y0 > y1 || firstPiece > lastPiece || r.first >= r.end || lastPiece < 0 || firstPiece > 31)
        return sRegion{};
    r.pieces = (~0u << firstPiece) & (~0u >> (31 - lastPiece));
    return r;
}

// Puts the given pieces of source line y on the display (those that
// changed, or all of them when `force`), adding the display lines that
// changed; the pieces put there.
uint32_t CopyLine(bool fit, int y, uint32_t pieces, bool force, sLines& changed)
{
    constexpr int top = (SCREEN_HEIGHT - EMU_HEIGHT) / 2;
    if (fit) {
        uint32_t put = StretchLine(y, pieces, force);
        int line = 5 * (y / 4) + y % 4;
        if (put)
            changed.Add(line, y % 4 == 3 ? line + 2 : line + 1);
        return put;
    }
    uint32_t put = CopyLineCentred(y, pieces, force);
    if (put)
        changed.Add(top + y, top + y + 1);
    return put;
}

// Puts what was written (or the whole picture) on the display, adding the
// display lines that changed; whether anything changed in `watched`.
bool CopyLines(bool fit, bool all, const sRegion& watched, sLines& changed)
{
    bool touched = false;
    int from = all ? 0 : firstLine, to = all ? EMU_HEIGHT : endLine;
    for (int y = from; y < to; ++y) {
        uint32_t pieces = all ? kWholeLine : written[y];
        written[y] = 0;
        if (!pieces)
            continue;
        uint32_t put = CopyLine(fit, y, pieces, all, changed);
        touched = touched || (y >= watched.first && y < watched.end && (put & watched.pieces));
    }
    firstLine = EMU_HEIGHT;
    endLine = 0;
    return touched;
}

void Show(ShellSettings& s, bool all)
{
    const KeyboardOverlay& k = keyboard_overlay;
    bool keyboard = k.open && k.place && k.render;
    bool keyboardTracked = keyboard && k.area && k.changed;
    bool counter = s.show_fps;
    uint16_t messageColour = 0;
    const char* message = message_over_picture(&messageColour);
    char counterText[sizeof shown.counterText] = "";
    if (counter && s.frames_to_skip == SKIP_FRAME_AUTO)
        std::snprintf(counterText, sizeof counterText, "%03d %3d skip %d", s.applied_clock, s.measured_frame_rate,
                      s.measured_skipped_frames);
    else if (counter)
        std::snprintf(counterText, sizeof counterText, "%03d %3d", s.applied_clock, s.measured_frame_rate);
    if (keyboard)
        k.place(kKeyboardOffset, kKeyboardOffset);
    bool drawKeyboard = keyboard;
    // What changed on the display, unless all of it may have.
    sLines changed;
    bool whole = true;
    if (!screen || !emu_surface) {
        shown.valid = false;
    } else if (emu_surface->format->BytesPerPixel != 2 || screen->format->BytesPerPixel != 2) {
        // Not the handheld's 16-bit pixels: the whole picture, centred.
        shown.valid = false;
        SDL_Rect to = {Sint16((SCREEN_WIDTH - EMU_WIDTH) / 2), Sint16((SCREEN_HEIGHT - EMU_HEIGHT) / 2),
                       Uint16(EMU_WIDTH), Uint16(EMU_HEIGHT)};
        SDL_BlitSurface(emu_surface, nullptr, screen, &to);
    } else {
        // The keyboard may let the picture show through: it is drawn over
        // the picture under it, put there again, whenever that changed or
        // the keyboard did. The counter covers what is under it, so it is
        // only drawn again over what the frame put there.
        all = all || !shown.valid || (keyboard && !keyboardTracked) || keyboard != shown.keyboard ||
              counter != shown.counter || s.screen_fit != shown.renderMode || screen_flips != shown.flips ||
              screen != shown.screen || emu_surface != shown.source || message || shown.message;
        bool counterChanged = counter && std::strcmp(counterText, shown.counterText) != 0;
        bool fit = s.screen_fit == kRenderFit;
        sRegion underKeyboard;
        if (keyboardTracked) {
            int x = 0, y = 0, w = 0, h = 0;
            k.area(&x, &y, &w, &h);
            underKeyboard = SourceUnder(fit, x, y, w, h);
        }
        whole = all;
        shown.valid = true;
        shown.renderMode = s.screen_fit;
        shown.keyboard = keyboard;
        shown.counter = counter;
        shown.message = message != nullptr;
        shown.screen = screen;
        shown.source = emu_surface;
        bool lockScreen = SDL_MUSTLOCK(screen), lockSource = SDL_MUSTLOCK(emu_surface);
        if (lockScreen)
            SDL_LockSurface(screen);
        if (lockSource)
            SDL_LockSurface(emu_surface);
        bool keyboardCovered = (all || endLine > 0) && CopyLines(fit, all, underKeyboard, changed);
        if (keyboardTracked && !all) {
            drawKeyboard = keyboardCovered || k.changed();
            if (drawKeyboard) {
                for (int y = underKeyboard.first; y < underKeyboard.end; ++y)
                    CopyLine(fit, y, underKeyboard.pieces, true, changed);
            }
        }
        if (lockSource)
            SDL_UnlockSurface(emu_surface);
        if (lockScreen)
            SDL_UnlockSurface(screen);
        if (counter && (changed.Any() || counterChanged))
            changed.Add(0, FONT_GLYPH_HEIGHT);
        if (!changed.Any()) {
            // Nothing new to show: the display keeps the frame it has.
            if (s.screenshot_countdown > 0 && --s.screenshot_countdown == 0)
                TakeScreenshot();
            return;
        }
    }
    if (drawKeyboard)
        k.render(s.keyboard_see_through);
    if (counter)
        draw_text_fg_bg(0, 0, counterText, kCounterForeground, kCounterBackground);
    if (message)
        draw_text(PICTURE_MESSAGE_X, PICTURE_MESSAGE_Y, message, messageColour);
    std::memcpy(shown.counterText, counterText, sizeof counterText);
    if (whole)
        flip_screen();
    else
        flip_screen_lines(changed.first, changed.end);
    shown.flips = screen_flips;
    if (s.screenshot_countdown > 0 && --s.screenshot_countdown == 0)
        TakeScreenshot();
}

// Waits until the frame's time comes: frames are `1000 / limit` ms apart
// (in whole milliseconds, so 16 or 17 for 60), counted from the previous
// frame's time, so a late frame is made up by the
// next one unless it is a whole frame late.
uint32_t Limit(const ShellSettings& s)
{
    uint32_t now = host_ticks();
    if (s.speed_limit_fps <= 0) {
        limiterRunning = false;
        return now;
    }
    if (!limiterRunning) {
        limiterRunning = true;
        limiterNext = now;
        limiterRemainder = 0;
    }
    while (ticks_before(now, limiterNext)) {
        host_delay(limiterNext - now);
        now = host_ticks();
    }
    // 1000 / limit ms rounded down would run fast (16 ms for 60 frames a
    // second is 62.5): the remainder adds a millisecond whenever it makes one.
    const uint32_t limit = uint32_t(s.speed_limit_fps);
    uint32_t period = 1000 / limit;
    limiterRemainder = limiterRemainder % limit + 1000 % limit;
    if (limiterRemainder >= limit) {
        limiterRemainder -= limit;
        ++period;
    }
    limiterNext += period;
    if (ticks_before(limiterNext, now))
        limiterNext = now + period;
    return now;
}

// Frames per second, presented or skipped: the count of every second once it
// is over.
void CountFrame(ShellSettings& s, uint32_t now)
{
    if (!s.show_fps) {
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
    if (!ticks_before(now, secondEnd)) {
        s.measured_frame_rate = framesThisSecond;
        s.measured_skipped_frames = skippedThisSecond;
        framesThisSecond = 0;
        skippedThisSecond = 0;
        secondEnd = now + 1000;
    }
}

// Whether the frame that ends `now` was late.
bool FrameLate(const ShellSettings& s, uint32_t now)
{
    const uint32_t rate = uint32_t(s.speed_limit_fps > 0 ? s.speed_limit_fps : kFramesPerSecond);
    const uint32_t took = now - autoLastEnd;
    bool late = autoRunning && took > 1000 / rate + kAutoSlackMs && took < kAutoStallMs;
    autoRunning = true;
    autoLastEnd = now;
    return late;
}

}  // namespace

void PresentWholeFrame()
{
    shown.valid = false;
}

void PictureLinesWritten(int first, int count)
{
    int end = std::min(first + count, int(EMU_HEIGHT));
    for (int y = std::max(first, 0); y < end; ++y)
        NoteWritten(y, kWholeLine);
}

void PictureCellColumnsWritten(int y, uint32_t columns)
{
    if (y >= 0 && y < EMU_HEIGHT && columns)
        NoteWritten(y, columns);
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
    skippedThisSecond = 0;
    autoRunning = false;
    autoLate = false;
    autoSkipsInRow = 0;
}

void PresentFrame()
{
    ShellSettings& s = shell_settings;
    if (s.menu_active)
        return;
    if (s.frames_to_skip == SKIP_FRAME_AUTO) {
        if (autoLate && autoSkipsInRow < kMostAutoSkips) {
            ++autoSkipsInRow;
            ++skippedThisSecond;
        } else {
            autoSkipsInRow = 0;
            Show(s, false);
        }
        uint32_t now = Limit(s);
        autoLate = FrameLate(s, now);
        CountFrame(s, now);
        return;
    }
    autoRunning = false;
    autoLate = false;
    autoSkipsInRow = 0;
    // One frame is shown, then frames_to_skip are not.
    if (s.skip_countdown > 0 && s.frames_to_skip != 0) {
        --s.skip_countdown;
    } else {
        s.skip_countdown = s.frames_to_skip;
        Show(s, false);
    }
    CountFrame(s, Limit(s));
}
