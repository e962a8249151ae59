// The frame presenter: puts the console picture (`emu_surface`) on the
// display, centred or stretched to 320x240, with the on-screen keyboard and
// the frame counter over it; flips the display, takes a pending screenshot,
// and holds the frame rate to the speed limit. It reads and keeps its
// settings in `shell_settings` and reads the time from the host clock.
#pragma once

#include <cstdint>

// The on-screen keyboard over the running console. It stays closed, with
// nothing to draw, until the keyboard exists and fills this in.
struct KeyboardOverlay {
    bool open;
    void (*place)(int dx, int dy);    // position relative to the target's bottom right corner
    void (*render)(int transparent);  // draws it with the `keyboard_see_through` setting
    // Where it draws once placed, and whether it looks different from its
    // last drawing. With both, it is drawn again only over a frame that
    // changed what is under it, or when it changed; without, over a whole
    // picture every frame.
    void (*area)(int* x, int* y, int* width, int* height);
    bool (*changed)();
};

extern KeyboardOverlay keyboard_overlay;

// Called at the end of every rendered frame; does nothing while the menu
// runs. Of the pixels of the picture written since the last presented frame
// (PictureLinesWritten, PictureCellColumnsWritten), only what changed is put
// on the display, and an unchanged frame is not flipped.
void PresentFrame();

// Whoever writes `emu_surface` for the next frame says what it wrote here:
// whole lines, or some of the 32 eight-pixel columns of cells of line y
// (bit n for pixels 8n to 8n + 7). Pixels not named are taken to show what
// they showed.
void PictureLinesWritten(int first, int count);
void PictureCellColumnsWritten(int y, uint32_t columns);

// The next presented frame puts the whole picture on the display (after a
// forced refresh).
void PresentWholeFrame();

// Restarts the limiter and the frame counter; the video renderer's
// constructor calls it.
void ResetFramePresenter();

// The RGB565 average of two pixels without unpacking the channels: the low
// bit of each channel is dropped before the halving so nothing carries into
// the next channel.
inline uint16_t AverageRGB565(uint16_t a, uint16_t b)
{
    return uint16_t((a & b) + (((a ^ b) & 0xF7DE) >> 1));
}
